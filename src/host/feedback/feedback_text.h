#pragma once
// Text as the feedback rules count it: Unicode scalar values, with ill-formed UTF-8 read as U+FFFD.
#include <string>
#include <string_view>
#include <vector>

namespace tessaryn::feedback {

// Each maximal ill-formed subsequence becomes one U+FFFD.
std::vector<char32_t> decode_lossy(std::string_view text);
std::string encode_utf8(const std::vector<char32_t>& points);

bool is_control(char32_t c);  // U+0000 to U+001F and U+007F to U+009F
bool is_white_space(char32_t c);  // the Unicode White_Space property

// The text without White_Space at either end.
std::vector<char32_t> trim(const std::vector<char32_t>& points);

}  // namespace tessaryn::feedback
