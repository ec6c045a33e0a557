/*
 * Decides whether a ledger text, a backup password or a file name is acceptable, and builds the
 * name proposed for a new backup. The checks keep no state and answer with a ready sentence on
 * refusal. The UTF-8 helpers trust their input, so text has to pass is_valid_utf8 before it
 * reaches them.
 */
#include "backup/backup_rules.h"

#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "backup/backup_sentences.h"
#include "vault/record_store.h"

namespace tessaryn::backup {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// A missing key and a value of another type both give false.
bool is_array_field(const nlohmann::json& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_array();
}

// Letters and digits as Unicode sees them (the Alphabetic property and the number categories).
bool is_kept_character(UChar32 c) {
  if (u_isUAlphabetic(c)) return true;
  // Numbers outside the decimal digits count too, so "½" is kept.
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return c == '-' || c == '_' || c == '.' || c == ' ';
  }
}

// The name without its last extension; a leading dot alone is no extension.
std::string_view file_stem(std::string_view name) {
  // "ledger.2024.json" gives "ledger.2024", while ".json" is returned whole.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Lengths and values of sequences already known to be well-formed UTF-8.
std::size_t utf8_sequence_size(unsigned char lead) {
  // Correct for a lead byte only; a continuation byte such as 0xA9 would be taken for the start of
  // a two-byte sequence.
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Strips the marker bits and joins the rest: "é" is C3 A9, so 0x03 shifted by 6 gives 0xC0, and
// with 0x29 that makes 0xE9.
UChar32 decode_valid_utf8(std::string_view one) {
  const auto byte = [&](std::size_t i) { return static_cast<UChar32>(static_cast<unsigned char>(one[i])); };
  switch (one.size()) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// Bytes outside A to Z are compared as they are, so the result does not depend on the locale.
bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

Result<void> validate_ledger_document(std::string_view text) {
  // Tested first, so an oversized text is never parsed. Exactly 15,728,640 bytes still passes.
  if (text.size() > kMaxLedgerBytes) return refusal(sentences::kLedgerTooLarge);
  // With exceptions turned off, a syntax error comes back as a discarded value.
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) return refusal(sentences::kLedgerNotJson);
  if (!doc.is_object()) return refusal(sentences::kLedgerIncomplete);
  // nlohmann stores a parsed non-negative integer as unsigned and a negative one as signed, and
  // is_number_integer accepts both. Each is read in its own type before it is compared with 1.
  const auto version = doc.find("version");
  // 1.0 parses as a float: not the integer 1.
  const bool version_one = version != doc.end() && version->is_number_integer() &&
                           (version->is_number_unsigned() ? version->get<std::uint64_t>() == 1
                                                          : version->get<std::int64_t>() == 1);
  if (!version_one) return refusal(sentences::kLedgerIncomplete);
  // Only the presence and type of the lists are checked, not their items.
  for (const char* key : {"recurring", "invoices", "debts", "payments"})
    if (!is_array_field(doc, key)) return refusal(sentences::kLedgerIncomplete);
  // This list may be absent, but when present it must be an array of at most 10,000 items.
  if (const auto extra = doc.find("extraIncomes"); extra != doc.end())
    if (!extra->is_array() || extra->size() > kMaxExtraIncomes) return refusal(sentences::kLedgerIncomplete);
  return {};
}

Result<void> check_backup_password(std::string_view password) {
  // The upper limit counts bytes and the lower one characters: twelve times "é" is 24 bytes and
  // passes, while 33 four-byte characters make 132 bytes and fail.
  if (password.size() > kMaxBackupPasswordBytes || !vault::is_valid_utf8(password))
    return refusal(sentences::kPasswordRule);
  std::size_t chars = 0;
  for (const char byte : password) {
    // A zero byte is valid UTF-8, so it needs a test of its own.
    if (byte == '\0') return refusal(sentences::kPasswordRule);
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++chars;  // a lead byte starts a scalar value
  }
  if (chars < kMinBackupPasswordChars) return refusal(sentences::kPasswordRule);
  return {};
}

// For "C:\docs\Gezin: 2024.json" the last component is "Gezin: 2024.json", its stem "Gezin: 2024",
// and without the colon the result is "Gezin 2024.tessaryn".
std::string default_backup_file_name(std::string_view suggested) {
  const auto cut = suggested.find_last_of("/\\");
  const std::string_view last = cut == std::string_view::npos ? suggested : suggested.substr(cut + 1);
  std::string kept;
  if (last != "." && last != ".." && vault::is_valid_utf8(last)) {
    const std::string_view stem = file_stem(last);
    std::size_t count = 0;
    // Steps by whole characters, so the cut never splits one. Dropped characters do not count
    // towards the limit.
    for (std::size_t i = 0; i < stem.size() && count < kMaxFileStemChars;) {
      const std::size_t size = utf8_sequence_size(static_cast<unsigned char>(stem[i]));
      const std::string_view one = stem.substr(i, size);
      i += size;
      if (!is_kept_character(decode_valid_utf8(one))) continue;
      kept.append(one);
      ++count;
    }
  }
  if (kept.empty()) kept = sentences::kDefaultFileStem;
  kept += '.';
  kept += kBackupExtension;
  return kept;
}

bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  const std::string ext = path.extension().string();
  // The extension includes its dot, so "ledger." yields just "." and matches nothing.
  return ext.size() > 1 && ascii_equal_ignore_case(std::string_view(ext).substr(1), extension);
}

}  // namespace tessaryn::backup
