/*
 * Decides whether tokens, bank names and consent addresses have the form the live bank actions
 * accept. The checks keep no state and answer with a bool or an empty optional, leaving the choice
 * of sentence to the caller. A consent address is taken apart by libcurl's URL parser and judged
 * part by part, after which its query is split and decoded here.
 */
#include "ais_live/live_checks.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/uuid.h"
#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::ais_live {
namespace {

using enable_banking_normalize::decode_utf8;
using enable_banking_normalize::is_unicode_white_space;

// Owns the curl handle; copying is ruled out because two owners would clean it up twice. `url` is
// null when curl could not allocate it, so check it before use.
struct UrlHandle {
  CURLU* url = curl_url();
  UrlHandle() = default;
  UrlHandle(const UrlHandle&) = delete;
  UrlHandle& operator=(const UrlHandle&) = delete;
  ~UrlHandle() {
    if (url != nullptr) curl_url_cleanup(url);
  }
  // The part, or nothing with `code` set to curl's answer.
  std::optional<std::string> part(CURLUPart which, CURLUcode& code) const {
    char* value = nullptr;
    code = curl_url_get(url, which, &value, 0);
    if (code != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out(value);
    // curl allocated this string, so it is released once the copy exists.
    curl_free(value);
    return out;
  }
};

// Gives -1 for anything but a hex digit, which form_decode uses to recognise a broken escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded decoding of one name or value.
std::string form_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
               hex_value(s[i + 2]) >= 0) {
      // For "%2D" this is 2 * 16 + 13 = 45, the "-".
      out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
      i += 2;
    } else {
      // An incomplete or malformed escape, such as "%4" at the end, is kept literally.
      out += s[i];
    }
  }
  return out;
}

bool is_locale(std::string value) {
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value == "nl" || value == "en";
}

// Names are compared after decoding, so "%73essionid" counts as a sessionid too and a second one
// cannot hide behind an escape. An unknown name refuses the whole query.
bool query_holds_session(std::string_view query) {
  int sessions = 0;
  int locales = 0;
  std::size_t at = 0;
  while (at <= query.size()) {
    // Without a further "&" the pair runs to the end; `at` then becomes size + 1 and ends the
    // loop, also for an empty query.
    const std::size_t end = std::min(query.find('&', at), query.size());
    const std::string_view pair = query.substr(at, end - at);
    at = end + 1;
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    const std::string name = form_decode(pair.substr(0, eq));
    const std::string value = eq == std::string_view::npos ? std::string() : form_decode(pair.substr(eq + 1));
    if (name == "sessionid") {
      if (++sessions > 1 || !common::is_canonical_uuid(value)) return false;
    } else if (name == "locale") {
      if (++locales > 1 || !is_locale(value)) return false;
    } else {
      return false;
    }
  }
  return sessions == 1;
}

}  // namespace

// With `max` equal to kHandleLength this accepts exactly 43 bytes, as start_consent uses it for
// the handle.
bool is_token_text(std::string_view text, std::size_t max) {
  if (text.size() < kHandleLength || text.size() > max) return false;
  for (unsigned char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool valid_session_token(std::string_view text) {
  // The limits apply after the prefix, so a whole token has 46 to 4099 bytes.
  return text.starts_with("v1.") && is_token_text(text.substr(3), kMaxSessionTokenChars);
}

bool free_of_controls(std::string_view text) {
  // Judging code points rather than bytes keeps letters such as "À", whose second UTF-8 byte is
  // 0x80, from passing for a C1 control.
  const auto points = decode_utf8(text);
  if (!points) return false;
  for (const auto& p : *points) {
    if (p.value < 32 || (p.value >= 127 && p.value <= 159)) return false;
  }
  return true;
}

bool valid_bank_name(std::string_view text) {
  if (text.size() > kMaxBankNameBytes || !free_of_controls(text)) return false;
  const auto points = decode_utf8(text);
  // free_of_controls has already decoded this text, so `points` holds a value. An empty name
  // leaves the loop without a match and is refused.
  for (const auto& p : *points) {
    if (!is_unicode_white_space(p.value)) return true;
  }
  return false;
}

std::optional<std::string> validate_consent_url(const nlohmann::json& value, const ConsentHosts& hosts) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  // curl reads up to the first NUL, so anything after it would go unchecked.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  UrlHandle u;
  if (u.url == nullptr || curl_url_set(u.url, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
  CURLUcode code = CURLUE_OK;
  const auto scheme = u.part(CURLUPART_SCHEME, code);
  if (!scheme || *scheme != "https") return std::nullopt;
  const auto host = u.part(CURLUPART_HOST, code);
  if (!host || (*host != hosts.consent && *host != hosts.authorisation)) return std::nullopt;
  const auto port = u.part(CURLUPART_PORT, code);
  // Either port 443 is written out or curl reports that there is none; any other result refuses.
  if (port ? *port != "443" : code != CURLUE_NO_PORT) return std::nullopt;
  u.part(CURLUPART_USER, code);
  if (code != CURLUE_NO_USER) return std::nullopt;
  u.part(CURLUPART_PASSWORD, code);
  if (code != CURLUE_NO_PASSWORD) return std::nullopt;
  const auto path = u.part(CURLUPART_PATH, code);
  if (!path || *path != "/ais/start") return std::nullopt;
  u.part(CURLUPART_FRAGMENT, code);
  // The raw text is searched as well, so a bare "#" with nothing behind it is refused whatever the
  // parser reports.
  if (code != CURLUE_NO_FRAGMENT || text.find('#') != std::string::npos) return std::nullopt;
  const auto query = u.part(CURLUPART_QUERY, code);
  if (!query || !query_holds_session(*query)) return std::nullopt;
  return u.part(CURLUPART_URL, code);
}

}  // namespace tessaryn::ais_live
