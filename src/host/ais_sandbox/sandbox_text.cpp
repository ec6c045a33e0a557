#include "ais_sandbox/sandbox_text.h"

#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::ais_sandbox {

namespace ebn = enable_banking_normalize;

namespace {

using Point = ebn::CodePoint;

// Calls `each(offset, point)` for every character, decoded in place (the key's PEM text passes here,
// so nothing is copied out of it); false for ill-formed UTF-8.
template <typename Each>
bool for_each_point(std::string_view text, Each each) {
  for (std::size_t at = 0; at < text.size();) {
    const auto point = ebn::utf8_point_at(text, at);
    if (!point) return false;
    each(at, *point);
    at += point->size;
  }
  return true;
}

}  // namespace

bool well_formed_utf8(std::string_view text) {
  return for_each_point(text, [](std::size_t, Point) {});
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t first = text.size();
  std::size_t end = 0;
  const bool ok = for_each_point(text, [&](std::size_t at, Point p) {
    if (ebn::is_unicode_white_space(p.value)) return;
    if (first == text.size()) first = at;
    end = at + p.size;
  });
  if (!ok) return text;
  if (first == text.size()) return {};
  return text.substr(first, end - first);
}

std::optional<std::vector<std::string_view>> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  const bool ok = for_each_point(text, [&](std::size_t at, Point p) {
    const bool space = ebn::is_unicode_white_space(p.value);
    if (space && in_word) words.push_back(text.substr(start, at - start));
    if (!space && !in_word) start = at;
    in_word = !space;
  });
  if (!ok) return std::nullopt;
  if (in_word) words.push_back(text.substr(start));
  return words;
}

bool free_of_controls(std::string_view text) {
  bool clean = true;
  const bool ok = for_each_point(text, [&](std::size_t, Point p) {
    if (p.value < 0x20 || (p.value >= 0x7f && p.value <= 0x9f)) clean = false;
  });
  return ok && clean;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string form_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += c;  // a stray "%" stays as it is
    }
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> form_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (true) {
    const auto end = query.find('&');
    const std::string_view piece = query.substr(0, end);
    if (!piece.empty()) {
      const auto eq = piece.find('=');
      pairs.emplace_back(form_decode(piece.substr(0, eq)),
                         eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1)));
    }
    if (end == std::string_view::npos) break;
    query.remove_prefix(end + 1);
  }
  return pairs;
}

std::string form_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace tessaryn::ais_sandbox
