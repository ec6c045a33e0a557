#pragma once
// Base64: standard with padding, and URL-safe without padding. Decoders are strict: one spelling per value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/secure_bytes.h"

namespace tessaryn::common {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// Nothing for a character outside the alphabet, a wrong length, wrong padding or non-zero spare bits.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);
// As base64_decode, for a secret: decoded straight into wiped bytes, also when the text is refused.
std::optional<SecureBytes> base64_decode_secret(std::string_view text);

}  // namespace tessaryn::common
