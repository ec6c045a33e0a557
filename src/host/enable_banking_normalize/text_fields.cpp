/*
 * Cleans optional texts by decoding them to code points, judging those, and cutting the result out
 * of the original bytes. join_remittance builds one description from the lines that clean_text
 * accepts.
 */
#include "enable_banking_normalize/text_fields.h"

#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::enable_banking_normalize {

std::optional<std::string> clean_text(const nlohmann::json& value, std::size_t max_units) {
  if (!value.is_string()) return std::nullopt;
  const auto& raw = value.get_ref<const std::string&>();
  auto points = decode_utf8(raw);
  if (!points) return std::nullopt;
  std::size_t first = 0;
  std::size_t last = points->size();
  while (first < last && is_unicode_white_space((*points)[first].value)) ++first;
  while (last > first && is_unicode_white_space((*points)[last - 1].value)) --last;
  // Holds for an empty text as well as for one of only white space; front() and back() below need
  // at least one character.
  if (first == last) return std::nullopt;
  std::vector<CodePoint> kept(points->begin() + static_cast<std::ptrdiff_t>(first),
                              points->begin() + static_cast<std::ptrdiff_t>(last));
  // Measured after trimming, so outer white space does not count towards the limit.
  if (utf16_units(kept) > max_units) return std::nullopt;
  for (const auto& p : kept) {
    if ((p.value < 0x20 && p.value != '\t' && p.value != '\n' && p.value != '\r') || p.value == 0x7F)
      return std::nullopt;
  }
  // Byte offsets, not character indexes: in " é " the letter starts at byte 1 and takes two, so
  // bytes 1 to 3 are cut out.
  const std::size_t begin = kept.front().offset;
  const std::size_t end = kept.back().offset + kept.back().size;
  return raw.substr(begin, end - begin);
}

std::optional<std::string> join_remittance(const nlohmann::json& value) {
  if (!value.is_array()) return std::nullopt;
  std::string joined;
  bool any = false;
  for (const auto& element : value) {
    auto line = clean_text(element, 4000);
    if (!line) continue;
    if (any) joined += ' ';
    joined += *line;
    any = true;
  }
  // A list without any usable line answers an empty text, not nothing.
  return joined;
}

}  // namespace tessaryn::enable_banking_normalize
