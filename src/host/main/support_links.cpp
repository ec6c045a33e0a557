#include "main/support_links.h"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <array>
#include <memory>
#include <optional>

#include "common/host_sentences.h"
#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::main {
namespace {

constexpr std::size_t kMaxLinkBytes = 2048;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_ascii(c);
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scheme as the URL standard reads it (a letter, then letters, digits, "+", "-" or "."; then ":").
std::optional<std::string> scheme_of(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 || !is_alpha(url[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = url[i];
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return lower_ascii(url.substr(0, colon));
}

bool is_special_scheme(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> kSpecial = {"ftp", "file", "http", "https", "ws", "wss"};
  for (std::string_view s : kSpecial) {
    if (s == scheme) return true;
  }
  return false;
}

// A host the allow-list can judge: a domain name in ASCII (IP literals pass this and match no entry).
bool is_plain_domain(std::string_view host) {
  if (host.empty()) return false;
  for (char c : host) {
    if (!is_alpha(c) && !is_digit(c) && c != '-' && c != '.') return false;
  }
  return true;
}

// An international host name in its ASCII form, by the same mapping as the web view (UTS #46,
// nontransitional, without the hyphen and DNS-length rules); nothing when the name is not valid.
std::optional<std::string> ascii_host_name(const std::string& host) {
  bool ascii = true;
  for (unsigned char c : host) ascii = ascii && c < 0x80;
  if (ascii) return lower_ascii(host);
  UErrorCode status = U_ZERO_ERROR;
  UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::string out(256, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    out.assign(static_cast<std::size_t>(length), '\0');
    length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out.data(),
                                    static_cast<int32_t>(out.size()), &info, &status);
  }
  uidna_close(idna);
  constexpr uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                                UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  if (U_FAILURE(status) || (info.errors & ~kIgnored) != 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return lower_ascii(out);
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// One part of the parsed address; nothing when the parser has none (or fails to give it).
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* part = nullptr;
  const CURLUcode rc = curl_url_get(url, which, &part, flags);
  std::optional<std::string> out;
  if (rc == CURLUE_OK && part != nullptr) out = part;
  curl_free(part);
  return out;
}

bool has_part(CURLU* url, CURLUPart which) {
  char* part = nullptr;
  const CURLUcode rc = curl_url_get(url, which, &part, 0);
  curl_free(part);
  return rc == CURLUE_OK;
}

// The link text itself, judged before it is read as an address.
bool acceptable_text(std::string_view url) {
  if (url.size() > kMaxLinkBytes) return false;
  const auto points = enable_banking_normalize::decode_utf8(url);
  if (!points) return false;
  for (const auto& point : *points) {
    if (point.value < 32 || (point.value >= 127 && point.value <= 159)) return false;
  }
  if (points->empty()) return true;  // the parser refuses it next
  return !enable_banking_normalize::is_unicode_white_space(points->front().value) &&
         !enable_banking_normalize::is_unicode_white_space(points->back().value);
}

}  // namespace

bool matches_allowed_host(std::string_view host, const std::vector<std::string>& allowed_hosts) {
  const std::string lowered = lower_ascii(host);
  for (const std::string& entry : allowed_hosts) {
    const std::string allowed = lower_ascii(entry);
    if (allowed.empty()) continue;
    if (lowered == allowed) return true;
    if (lowered.size() > allowed.size() + 1 && lowered.ends_with(allowed) &&
        lowered[lowered.size() - allowed.size() - 1] == '.') {
      return true;
    }
  }
  return false;
}

Result<std::string> support_link_address(std::string_view url, const SupportLinkSettings& settings) {
  if (!settings.mail_link.empty() && url == settings.mail_link) {
    auto mail = common::checked_link(url, settings.mail_link);
    if (!mail) return refusal(sentences::kLinkNotOfficial);
    return std::move(*mail);
  }
  if (!acceptable_text(url)) return refusal(sentences::kLinkUnavailable);

  const auto scheme = scheme_of(url);
  if (!scheme) return refusal(sentences::kLinkInvalid);
  // Outside the special schemes an address without "//" has an opaque path and no host (mailto:, tel:, ...).
  if (!is_special_scheme(*scheme) && !url.substr(scheme->size() + 1).starts_with("//")) {
    return refusal(common::sentences::kLinkWithoutDomain);
  }

  Url parsed(curl_url());
  if (!parsed) return refusal(sentences::kLinkInvalid);
  const std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return refusal(sentences::kLinkInvalid);
  }
  const auto raw_host = url_part(parsed.get(), CURLUPART_HOST);
  if (!raw_host || raw_host->empty()) return refusal(common::sentences::kLinkWithoutDomain);

  // The host as the web view would see it: international names in their ASCII form, in lower case.
  const auto ascii_host = ascii_host_name(*raw_host);
  if (!ascii_host) return refusal(sentences::kLinkInvalid);
  const std::string& host = *ascii_host;

  const auto parsed_scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  const bool official = parsed_scheme && *parsed_scheme == "https" &&
                        !has_part(parsed.get(), CURLUPART_USER) && !has_part(parsed.get(), CURLUPART_PASSWORD) &&
                        // a port equal to the scheme's default counts as none, as the URL standard drops it
                        !url_part(parsed.get(), CURLUPART_PORT, CURLU_NO_DEFAULT_PORT) &&
                        is_plain_domain(host) && matches_allowed_host(host, settings.allowed_hosts);
  if (!official) return refusal(sentences::kLinkNotOfficial);

  if (curl_url_set(parsed.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK) {
    return refusal(sentences::kLinkInvalid);
  }
  const auto serialised = url_part(parsed.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
  if (!serialised) return refusal(sentences::kLinkInvalid);
  // The shared opener's own check has the last word on what is handed over.
  auto link = common::checked_link(*serialised, settings.mail_link);
  if (!link) return refusal(sentences::kLinkNotOfficial);
  return std::move(*link);
}

Result<void> support_open_link(std::string_view url, const SupportLinkSettings& settings,
                               const common::BrowserProgram& program) {
  auto address = support_link_address(url, settings);
  if (!address) return address.error();
  if (!common::open_in_browser(*address, program)) return refusal(sentences::kOpenerFailed);
  return {};
}

void register_support_commands(dispatch::Dispatcher& dispatcher, SupportLinkSettings settings,
                               common::BrowserProgram program) {
  dispatcher.register_body("support_open_link", [settings = std::move(settings), program = std::move(program)](
                                                    const dispatch::CommandCall& call) {
    auto opened = support_open_link(call.args.text("url"), settings, program);
    if (!opened) return dispatch::CommandAnswer::failure(opened.error().message);
    return dispatch::CommandAnswer::success(nullptr);
  });
}

}  // namespace tessaryn::main
