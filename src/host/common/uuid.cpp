/*
 * Makes random version 4 UUIDs as text and checks text for the hyphenated UUID form. One
 * position-by-position scan serves both checks, which differ only in whether upper-case digits
 * pass.
 */
#include "common/uuid.h"

#include <array>

namespace tessaryn::common {

std::string new_uuid_v4(RandomSource& random) {
  std::array<std::uint8_t, 16> b{};
  random.fill(b);
  // The version goes in the high half of byte 6, the variant in the top two bits of byte 8: 0xFF
  // becomes 0x4F and 0xBF.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[b[i] >> 4];
    out += kHex[b[i] & 15];
  }
  return out;
}

namespace {

bool uuid_form(std::string_view text, bool upper_allowed) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (upper_allowed && c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool is_uuid(std::string_view text) { return uuid_form(text, true); }

bool is_canonical_uuid(std::string_view text) { return uuid_form(text, false); }

}  // namespace tessaryn::common
