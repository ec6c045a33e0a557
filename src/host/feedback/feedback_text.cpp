/*
 * Converts UTF-8 to code points and back, so that lengths, trimming and character checks work on
 * characters and not on bytes. lead_of says what may follow a first byte, decode_lossy uses it to
 * read one sequence at a time, and encode_utf8 is the reverse for well-formed text.
 */
#include "feedback/feedback_text.h"

#include <cstdint>
#include <optional>

#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::feedback {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Lead {
  int continuation;       // bytes that follow
  std::uint8_t low, high;  // the allowed range of the first of them
  char32_t bits;
};

// The narrowed ranges for the second byte shut out overlong forms (E0, F0), surrogates (ED) and
// values above U+10FFFF (F4). ED must be tested before the wider E1 to EF line, which would match
// it too.
std::optional<Lead> lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return Lead{1, 0x80, 0xBF, b & 0x1Fu};
  if (b == 0xE0) return Lead{2, 0xA0, 0xBF, b & 0x0Fu};
  if (b == 0xED) return Lead{2, 0x80, 0x9F, b & 0x0Fu};
  if (b >= 0xE1 && b <= 0xEF) return Lead{2, 0x80, 0xBF, b & 0x0Fu};
  if (b == 0xF0) return Lead{3, 0x90, 0xBF, b & 0x07u};
  if (b >= 0xF1 && b <= 0xF3) return Lead{3, 0x80, 0xBF, b & 0x07u};
  if (b == 0xF4) return Lead{3, 0x80, 0x8F, b & 0x07u};
  return std::nullopt;
}

}  // namespace

std::vector<char32_t> decode_lossy(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    const auto lead = lead_of(b);
    if (!lead) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // The bytes E2 82 AC start at 2, become 130 with the second byte and 8364, which is U+20AC,
    // with the third.
    char32_t value = lead->bits;
    std::size_t taken = 1;
    bool complete = true;
    for (int k = 0; k < lead->continuation; ++k) {
      const std::size_t at = i + taken;
      const std::uint8_t low = k == 0 ? lead->low : 0x80;
      const std::uint8_t high = k == 0 ? lead->high : 0xBF;
      if (at >= text.size()) {
        complete = false;
        break;
      }
      const auto c = static_cast<std::uint8_t>(text[at]);
      // The offending byte is not taken, so it is read again as a start: E2 82 41 gives one U+FFFD
      // and then A.
      if (c < low || c > high) {
        complete = false;
        break;
      }
      value = (value << 6) | (c & 0x3Fu);
      ++taken;
    }
    out.push_back(complete ? value : kReplacement);
    i += taken;
  }
  return out;
}

// Does not check its input: a surrogate or a value above U+10FFFF would come out as ill-formed
// bytes. decode_lossy yields neither.
std::string encode_utf8(const std::vector<char32_t>& points) {
  std::string out;
  out.reserve(points.size());
  for (char32_t c : points) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool is_white_space(char32_t c) { return enable_banking_normalize::is_unicode_white_space(c); }

std::vector<char32_t> trim(const std::vector<char32_t>& points) {
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && is_white_space(points[begin])) ++begin;
  while (end > begin && is_white_space(points[end - 1])) --end;
  // For text that is all white space, begin meets end and the result is empty.
  return {points.begin() + static_cast<std::ptrdiff_t>(begin), points.begin() + static_cast<std::ptrdiff_t>(end)};
}

}  // namespace tessaryn::feedback
