#pragma once
// Opening the help pages' official links: the one support mail link, or an https page on an allowed domain.
#include <string>
#include <string_view>
#include <vector>

#include "common/browser.h"
#include "common/result.h"
#include "dispatch/dispatch_command.h"

namespace tessaryn::main {

namespace sentences {
inline constexpr std::string_view kLinkUnavailable = "Deze verwijzing is niet beschikbaar.";
inline constexpr std::string_view kLinkInvalid = "De verwijzing is ongeldig.";
// "De verwijzing heeft geen geldig domein." is common::sentences::kLinkWithoutDomain.
inline constexpr std::string_view kLinkNotOfficial = "Open alleen de officiële verwijzingen uit Help & Ondersteuning.";
inline constexpr std::string_view kOpenerFailed = "Windows kon de browser of het e-mailprogramma niet openen.";
}  // namespace sentences

// Values of the build (the maker's configuration).
struct SupportLinkSettings {
  std::string mail_link;                 // the one mailto: link that is opened
  std::vector<std::string> allowed_hosts;  // each allows itself and its subdomains
};

// True when `host` equals an entry or ends with "." and the entry. Both sides compare in ASCII lower case.
bool matches_allowed_host(std::string_view host, const std::vector<std::string>& allowed_hosts);

// The address that would be opened for `url`, or the sentence that refuses it. Opens nothing.
Result<std::string> support_link_address(std::string_view url, const SupportLinkSettings& settings);

// Checks `url` and hands the accepted address to the program; a refused link never starts it.
Result<void> support_open_link(std::string_view url, const SupportLinkSettings& settings,
                               const common::BrowserProgram& program = {});

void register_support_commands(dispatch::Dispatcher& dispatcher, SupportLinkSettings settings,
                               common::BrowserProgram program = {});

}  // namespace tessaryn::main
