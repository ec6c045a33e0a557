/*
 * Starts the user's browser program with an address, and decides which addresses may go there. The
 * checked route first turns the input into an approved link, then hands that result, not the
 * input, to the starting function. Every refusal or failed start gives the same browser sentence.
 */
#include "common/browser.h"

#include <curl/curl.h>

#include <optional>

#include "common/host_sentences.h"
#include "platform/process.h"

namespace tessaryn::common {
namespace {

UserError browser_failed() { return user_error(std::string(sentences::kBrowserFailed)); }

bool has_control(std::string_view s) {
  // Read as unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and count as control
  // characters.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

Result<void> open_in_browser(std::string_view address, const BrowserProgram& program) {
  // A leading "-" would reach the program as an option; it is one argument, so nothing else can split it.
  if (address.empty() || address.front() == '-' || has_control(address)) return browser_failed();
  if (!platform::start_process({program.program, {std::string(address)}, /*search_path=*/true})) return browser_failed();
  return {};
}

std::optional<std::string> checked_link(std::string_view address, std::string_view support_mail_link) {
  if (address.empty() || has_control(address)) return std::nullopt;
  // The mail link has to match byte for byte and skips the URL parser, which is why its scheme is
  // tested separately.
  if (address == support_mail_link) {
    if (address.starts_with("mailto:")) return std::string(address);
    return std::nullopt;
  }
  if (address.size() > 8192) return std::nullopt;
  CURLU* url = curl_url();
  if (url == nullptr) return std::nullopt;
  // libcurl needs a zero-terminated string, which a string_view does not promise.
  const std::string text(address);
  bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (ok) {
    ok = curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK && std::string_view(part) == "https";
    curl_free(part);
    part = nullptr;
  }
  if (ok) {
    ok = curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK && part != nullptr && *part != '\0';
    curl_free(part);
    part = nullptr;
  }
  if (ok) {  // no user name
    ok = curl_url_get(url, CURLUPART_USER, &part, 0) == CURLUE_NO_USER;
    curl_free(part);
    part = nullptr;
  }
  if (ok) {  // and no password
    ok = curl_url_get(url, CURLUPART_PASSWORD, &part, 0) == CURLUE_NO_PASSWORD;
    curl_free(part);
    part = nullptr;
  }
  std::optional<std::string> serialised;
  // What was checked is what gets opened: the parser's own writing of the address.
  if (ok && curl_url_get(url, CURLUPART_URL, &part, 0) == CURLUE_OK && part != nullptr) serialised = part;
  // Also reached after a refusal, when the pointer is null; curl_free accepts that.
  curl_free(part);
  curl_url_cleanup(url);
  return serialised;
}

Result<void> open_checked_link(std::string_view address, std::string_view support_mail_link,
                               const BrowserProgram& program) {
  const auto link = checked_link(address, support_mail_link);
  if (!link) return browser_failed();
  return open_in_browser(*link, program);
}

}  // namespace tessaryn::common
