/*
 * Decodes UTF-8 strictly and answers questions about the resulting code points. decode_utf8 steps
 * through the text by the size utf8_point_at reports, and one bad sequence rejects the whole text.
 * The recorded offsets let callers cut the original bytes without encoding them again.
 */
#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::enable_banking_normalize {

std::optional<CodePoint> utf8_point_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return CodePoint{lead, at, 1};
  std::size_t size = 0;
  char32_t value = 0;
  char32_t min = 0;
  // C0 and C1 could only start overlong forms, so two-byte leads begin at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  // Must precede the loop, which reads size - 1 bytes after the lead. As `at` is below the text's
  // size, the subtraction cannot wrap.
  if (text.size() - at < size) return std::nullopt;
  for (std::size_t k = 1; k < size; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro sign.
    value = (value << 6) | (next & 0x3F);
  }
  // `min` catches overlong forms the lead byte does not reveal: E0 80 80 yields 0, below 0x800.
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return CodePoint{value, at, size};
}

std::optional<std::vector<CodePoint>> decode_utf8(std::string_view text) {
  std::vector<CodePoint> out;
  // A character takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto point = utf8_point_at(text, i);
    if (!point) return std::nullopt;
    out.push_back(*point);
    i += point->size;
  }
  return out;
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::size_t utf16_units(const std::vector<CodePoint>& points) {
  std::size_t units = 0;
  for (const auto& p : points) units += p.value > 0xFFFF ? 2 : 1;
  return units;
}

}  // namespace tessaryn::enable_banking_normalize
