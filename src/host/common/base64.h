#pragma once
// Base64: standard with padding, and URL-safe without padding. Decoders are strict: one spelling per value.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::common {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode(std::span<const std::uint8_t> bytes);

// Nothing for a character outside the alphabet, a wrong length, wrong padding or non-zero spare bits.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text);

}  // namespace tessaryn::common
