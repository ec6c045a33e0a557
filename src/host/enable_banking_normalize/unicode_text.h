#pragma once
// The few Unicode facts the aggregator rules need: decoding UTF-8 strictly, the White_Space set and
// lengths in UTF-16 code units (how the page measures a text).
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaryn::enable_banking_normalize {

struct CodePoint {
  char32_t value;
  std::size_t offset;  // first byte in the UTF-8 text
  std::size_t size;    // bytes it takes
};

// The character that starts at byte `at` (below the text's size), read in place: its value and its
// size in bytes; nothing for ill-formed UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut
// sequences). Readers of secrets walk a text with this, so nothing is copied out of it.
std::optional<CodePoint> utf8_point_at(std::string_view text, std::size_t at);

// Every character; nothing for ill-formed UTF-8.
std::optional<std::vector<CodePoint>> decode_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// A character above U+FFFF counts two.
std::size_t utf16_units(const std::vector<CodePoint>& points);

}  // namespace tessaryn::enable_banking_normalize
