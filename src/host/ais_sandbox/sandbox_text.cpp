#include "ais_sandbox/sandbox_text.h"

#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::ais_sandbox {

namespace ebn = enable_banking_normalize;

std::string_view trim_white_space(std::string_view text) {
  const auto points = ebn::decode_utf8(text);
  if (!points) return text;
  std::size_t first = 0;
  std::size_t last = points->size();
  while (first < last && ebn::is_unicode_white_space((*points)[first].value)) ++first;
  while (last > first && ebn::is_unicode_white_space((*points)[last - 1].value)) --last;
  if (first == last) return {};
  const auto begin = (*points)[first].offset;
  const auto end = (*points)[last - 1].offset + (*points)[last - 1].size;
  return text.substr(begin, end - begin);
}

std::optional<std::vector<std::string_view>> split_white_space(std::string_view text) {
  const auto points = ebn::decode_utf8(text);
  if (!points) return std::nullopt;
  std::vector<std::string_view> words;
  std::size_t start = 0;
  bool in_word = false;
  for (const auto& p : *points) {
    const bool space = ebn::is_unicode_white_space(p.value);
    if (space && in_word) words.push_back(text.substr(start, p.offset - start));
    if (!space && !in_word) start = p.offset;
    in_word = !space;
  }
  if (in_word) words.push_back(text.substr(start));
  return words;
}

bool free_of_controls(std::string_view text) {
  const auto points = ebn::decode_utf8(text);
  if (!points) return false;
  for (const auto& p : *points) {
    if (p.value < 0x20 || (p.value >= 0x7f && p.value <= 0x9f)) return false;
  }
  return true;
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
