#pragma once
// Opening an address in the user's default program (xdg-open), started with an argument vector, never a shell.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tessaryn::common {

// The program that takes the address as its one argument. Tests put a harmless program in its place.
struct BrowserProgram {
  std::string program = "xdg-open";  // looked up on PATH
};

// Hands `address` to the program and returns as soon as it runs: the system has taken the request, and the
// browser starts on its own; nothing waits for it (the caller may be the window's thread). Fails with "Je
// browser kon niet worden geopend. Controleer of Windows een standaardbrowser heeft." when the program cannot
// be started. It checks only that the address cannot be read as an option or a second argument; callers
// pass addresses they built or checked.
Result<void> open_in_browser(std::string_view address, const BrowserProgram& program = {});

// The checked way in: opens only an absolute https address with a host and no user name or password (as the
// URL parser writes it out), or exactly `support_mail_link` (a mailto: link). Anything else is refused with
// the browser sentence and nothing is started.
Result<void> open_checked_link(std::string_view address, std::string_view support_mail_link,
                               const BrowserProgram& program = {});

// The address as `open_checked_link` would open it (the URL parser's writing of it), or nothing when refused.
std::optional<std::string> checked_link(std::string_view address, std::string_view support_mail_link);

}  // namespace tessaryn::common
