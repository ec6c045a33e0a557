/*
 * Decides what type a file is from its bytes and makes its name fit to show. sniff_media_type
 * tries plain signatures first, then the MP4 and WebM checks, which have to look further into the
 * content. The helpers compare lengths before reading, so short or empty input simply fails to
 * match. Names are filtered as code points and encoded again at the end.
 */
#include "feedback/attachment_rules.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "feedback/feedback_sentences.h"
#include "feedback/feedback_text.h"

namespace tessaryn::feedback {
namespace {

bool begins_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

bool text_at(std::span<const std::uint8_t> bytes, std::size_t offset, const char* four) {
  return offset + 4 <= bytes.size() && std::memcmp(bytes.data() + offset, four, 4) == 0;
}

bool is_mp4(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  if (n < 16 || !text_at(bytes, 4, "ftyp")) return false;
  // The box size is stored with its highest byte first: 00 00 00 20 means 32.
  const std::uint32_t box = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                            (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
  // The box must have room for a brand and lie wholly inside the file; the upper bound keeps the
  // scan short.
  if (box < 16 || box > 1024 || box > n) return false;
  static constexpr std::array<const char*, 8> kBrands = {"isom", "iso2", "mp41", "mp42", "avc1", "M4V ", "MSNV", "dash"};
  // The last group may run past the box; it still counts when its four bytes are in the file.
  for (std::size_t at = 8; at < box; at += 4) {
    // One known brand anywhere in the box is enough. With a box of 32, the groups at 8, 12, 16,
    // 20, 24 and 28 are compared.
    for (const char* brand : kBrands) {
      if (text_at(bytes, at, brand)) return true;
    }
  }
  return false;
}

bool is_webm(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 7 || !begins_with(bytes, {0x1A, 0x45, 0xDF, 0xA3})) return false;
  static constexpr std::array<std::uint8_t, 7> kDocType = {0x42, 0x82, 0x84, 0x77, 0x65, 0x62, 0x6D};
  // Only the first 4096 bytes are searched, so the cost does not grow with the file; a later match
  // does not count.
  const auto head = bytes.first(std::min<std::size_t>(bytes.size(), 4096));
  return std::search(head.begin(), head.end(), kDocType.begin(), kDocType.end()) != head.end();
}

}  // namespace

std::optional<std::string_view> sniff_media_type(std::span<const std::uint8_t> bytes) {
  if (begins_with(bytes, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})) return "image/png";
  if (begins_with(bytes, {0xFF, 0xD8, 0xFF})) return "image/jpeg";
  // Other formats also start with RIFF, so the tag at byte 8 is needed too. The four bytes between
  // them are not checked.
  if (bytes.size() >= 12 && text_at(bytes, 0, "RIFF") && text_at(bytes, 8, "WEBP")) return "image/webp";
  if (is_mp4(bytes)) return "video/mp4";
  if (is_webm(bytes)) return "video/webm";
  return std::nullopt;
}

std::string clean_attachment_name(std::string_view raw_file_name) {
  std::vector<char32_t> kept;
  for (char32_t c : decode_lossy(raw_file_name)) {
    // The limit counts kept characters, not bytes or skipped ones: "a:b" uses two of the 120.
    if (kept.size() == kMaxNameChars) break;
    if (is_control(c) || c == U'/' || c == U'\\' || c == U':') continue;
    kept.push_back(c);
  }
  // all_of is true for an empty list, so a name made up only of dropped characters gets the
  // default too.
  if (std::all_of(kept.begin(), kept.end(), is_white_space)) return std::string(sentences::kDefaultName);
  return encode_utf8(kept);
}

}  // namespace tessaryn::feedback
