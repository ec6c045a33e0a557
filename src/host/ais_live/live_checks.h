#pragma once
// Checks of what the bank service hands out and of what the page asks for.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaryn::ais_live {

inline constexpr std::size_t kHandleLength = 43;
inline constexpr std::size_t kMaxSessionTokenChars = 4096;
inline constexpr std::size_t kMaxBankNameBytes = 150;

// The aggregator's two hosts that may carry a consent page; fixed settings of the build.
struct ConsentHosts {
  std::string consent = "tilisy.enablebanking.com";
  std::string authorisation = "auth.enablebanking.com";
};

// 43 to `max` bytes of A-Z, a-z, 0-9, "-" and "_".
bool is_token_text(std::string_view text, std::size_t max);
// "v1." followed by token text of at most 4096 bytes.
bool valid_session_token(std::string_view text);
// At most 150 bytes, not blank, no control characters (C0, DEL, C1).
bool valid_bank_name(std::string_view text);

// The consent address as the URL parser writes it out, or nothing when it is not a consent page of the
// aggregator with exactly one canonical `sessionid` and at most one `locale` (nl or en).
std::optional<std::string> validate_consent_url(const nlohmann::json& url, const ConsentHosts& hosts);

// No code point below 32 or from 127 to 159; false for ill-formed UTF-8.
bool free_of_controls(std::string_view text);

}  // namespace tessaryn::ais_live
