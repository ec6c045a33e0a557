/*
 * Keeps documents as base64 records beside a JSON index that holds each file's name, type, size
 * and searchable text. A request enters at premium_document, which answers a listing itself and
 * passes the rest on after a session check. An import reads and examines the file before taking
 * the state lock, then checks the session and the limits and writes under that lock. Export copies
 * the bytes out under the lock and releases it before the save dialog opens. Record and index
 * change together inside one transaction, so callers of store_document and delete_document must
 * hold the lock and have begun one.
 */
#include "premium/documents.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/base64.h"
#include "common/sqlite.h"
#include "common/uuid.h"
#include "enable_banking_normalize/unicode_text.h"
#include "premium/module_schemas.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;
namespace unicode = enable_banking_normalize;

constexpr std::string_view kIndexInvalid = "De documentenindex is ongeldig.";
constexpr std::string_view kIndexTooLarge = "De documentenindex is te groot.";
constexpr std::string_view kIdInvalid = "Het documentnummer is ongeldig.";
constexpr std::string_view kDeleteFailed = "Het document kon niet worden verwijderd.";
constexpr std::string_view kNameInvalid = "De bestandsnaam is ongeldig.";
// The figures are plain text here, while the limits enforced are kMaxDocuments and kMaxVaultBytes
// (52,428,800 = 50 x 1024 x 1024). Changing a constant means changing this sentence too.
constexpr std::string_view kVaultFull =
    "De kluis ondersteunt maximaal 200 documenten en 50 MB. Verwijder eerst een document of bewaar een eigen "
    "versleutelde reservekopie.";
constexpr std::string_view kVaultBusy = "De kluis is tijdelijk bezet.";
constexpr std::string_view kImportCommitFailed = "Het document kon niet worden afgerond.";
constexpr std::string_view kChooseDocument = "Kies eerst een document.";
constexpr std::string_view kNotInIndex = "Dit document hoort niet bij de geopende administratie.";
constexpr std::string_view kRemoveCommitFailed = "Verwijderen kon niet worden afgerond.";
constexpr std::string_view kMissing = "Het document ontbreekt.";
constexpr std::string_view kDamaged = "Het document is beschadigd.";
constexpr std::string_view kTooLarge = "Het document is te groot.";
constexpr std::string_view kUnknownAction = "Deze documentactie is onbekend.";
// The types named here must match the branches of sniff_document_type.
constexpr std::string_view kWrongType =
    "Kies een geldige PDF, UTF-8 tekst/CSV, PNG, JPG of WebP van maximaal 10 MB. Uitvoerbare bestanden worden niet "
    "opgeslagen.";
// Pages after this one are not searchable, but the stored file still holds them.
constexpr std::size_t kMaxPdfPages = 200;

UserError refusal(std::string_view s) { return user_error(std::string(s)); }

// A view on the same memory, not a copy, so it may not outlive the storage behind the span.
std::string_view text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The length test comes first because substr throws when `at` lies past the end. A file shorter
// than the signature therefore simply does not match.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
  return bytes.size() >= at + prefix.size() && text_of(bytes).substr(at, prefix.size()) == prefix;
}

// Unicode's Alphabetic property or a numeric general category (Nd, Nl, No).
bool is_letter_or_digit(char32_t c) {
  // Alphabetic covers accented and non-Latin letters; the numeric categories add characters such
  // as '½', which is an other number (No).
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(cp);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Each ill-formed byte sequence becomes U+FFFD; the rest is kept.
std::string utf8_lossy(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto b = static_cast<unsigned char>(in[i]);
    // The lead byte gives the expected length, with 0 for a stray continuation byte. The validity
    // test on the slice then rejects overlong forms and bad continuations.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len && i + len <= in.size() && vault::is_valid_utf8(in.substr(i, len))) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      // Moves on by a single byte, so decoding resumes as early as possible. For E2 82 41 the
      // first two bytes each give a replacement mark and the 'A' survives.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

// No U+0000, at most 100,000 characters.
std::string finish_text(std::string text) {
  std::string out;
  out.reserve(text.size());
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size() && chars < kMaxDocumentTextChars;) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The length is trusted without a bounds or validity check, so the input must already be
    // well-formed UTF-8; extract_document_text runs utf8_lossy first for that reason.
    const std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
    // A zero byte is skipped without counting towards the limit: "a", NUL, "b" becomes "ab" and
    // counts as two.
    if (text[i] != '\0') out.append(text, i, len);
    if (text[i] != '\0') ++chars;
    i += len;
  }
  return out;
}

// Empty text counts as white space, because the loop finds nothing to object to. Text that does
// not decode gives false.
bool only_white_space(std::string_view text) {
  auto points = unicode::decode_utf8(text);
  if (!points) return false;
  for (const auto& p : *points)
    if (!unicode::is_unicode_white_space(p.value)) return false;
  return true;
}

// Gives empty text when the document cannot be loaded or needs a password, so such a PDF can still
// be stored, just without searchable text.
std::string pdf_text(std::span<const std::uint8_t> bytes) {
  // The library's complaints about damaged files would only end up on the terminal.
  static const bool quiet = [] {
    poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
    return true;
  }();
  (void)quiet;
  // The document reads from this buffer without copying it. It is declared before `doc` so that it
  // is destroyed after it.
  std::vector<char> data(bytes.begin(), bytes.end());
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_raw_data(data.data(), static_cast<int>(data.size())));
  if (!doc || doc->is_locked()) return {};
  std::string text;
  const int pages = std::min(doc->pages(), static_cast<int>(kMaxPdfPages));
  for (int i = 0; i < pages; ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    // A page that cannot be created is skipped and the text of the others is kept.
    if (!page) continue;
    const poppler::byte_array utf8 = page->text().to_utf8();
    if (!text.empty()) text += '\n';
    text.append(utf8.begin(), utf8.end());
  }
  return text;
}

// Lowercase hyphenated form of an id that passed is_document_id.
std::string canonical_id(std::string_view id) {
  // A length of 38 means the braced form: 36 characters of id between two braces. The "urn:uuid:"
  // prefix is 9 characters long. Dropping the hyphens afterwards lets the hyphenated and the bare
  // form end up as the same 32 digits, so one document has one record key.
  if (id.size() == 38) id = id.substr(1, 36);
  if (id.starts_with("urn:uuid:")) id = id.substr(9);
  std::string hex;
  for (char c : id)
    if (c != '-') hex += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
  // Regroups the 32 digits as 8-4-4-4-12. The fixed offsets rely on the id having been checked
  // beforehand.
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-' +
         hex.substr(20);
}

// Index entries come from stored JSON, so their shape is not assumed. A missing, negative or
// fractional size counts as 0 instead of throwing.
std::uint64_t size_member(const json& entry) {
  if (!entry.is_object()) return 0;
  auto it = entry.find("size");
  return it != entry.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// Counts bytes, not characters, because kMaxVaultTextBytes is a byte limit; "é" adds 2.
std::size_t text_bytes(const json& entry) {
  if (!entry.is_object()) return 0;
  auto it = entry.find("text");
  return it != entry.end() && it->is_string() ? it->get_ref<const std::string&>().size() : 0;
}

// The id is compared exactly as stored, without the rewriting done by canonical_id. The pointer
// refers into `index`, so it is valid only while that array lives and is not changed.
const json* find_entry(const json& index, std::string_view id) {
  for (const auto& entry : index)
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string() &&
        entry["id"].get_ref<const std::string&>() == id)
      return &entry;
  return nullptr;
}

// Dialog, file reading and text extraction come before the lock, so a slow user or a large PDF
// does not keep other commands waiting. A cancelled dialog answers null, not an error.
Result<nlohmann::ordered_json> import_document(PremiumFileContext& ctx, std::string_view token) {
  auto path = ctx.dialogs.open_premium_file(document_import_dialog());
  if (!path) return nlohmann::ordered_json(nullptr);
  auto bytes = read_chosen_file(*path, kDocumentFileCap);
  if (!bytes) return bytes.error();
  const std::string base = path->filename().string();
  // The name goes into the JSON index, and nlohmann's dump throws on invalid UTF-8, so it is
  // refused here.
  if (!vault::is_valid_utf8(base)) return refusal(kNameInvalid);
  const std::string name = sanitize_file_name(base);
  auto mime = sniff_document_type(name, *bytes);
  if (!mime) return mime.error();
  auto [text, status] = extract_document_text(*mime, *bytes);

  auto lock = vault::lock_desktop_state(ctx.state);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  // The session may have ended while the dialog was open, so it is required again now that the
  // lock is held.
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  auto index = read_document_index(vault, **session);
  if (!index) return index.error();

  // The totals are recomputed from the index on each import; no separate counter has to be kept in
  // step.
  std::size_t used_text = 0;
  std::uint64_t used_size = 0;
  for (const auto& entry : *index) {
    used_text += text_bytes(entry);
    used_size += size_member(entry);
  }
  // The subtraction is unsigned, so a total already above the limit would wrap to a huge remainder
  // without this test.
  const std::size_t remaining = used_text > kMaxVaultTextBytes ? 0 : kMaxVaultTextBytes - used_text;
  if (text.size() > remaining) {
    // Too much text is shortened rather than refused; the file itself is stored whole. The cut
    // moves back to the start of a character: with 4 bytes left, "abc€" (3 + 3 bytes) has a
    // continuation byte at 4, so the cut falls back to 3 and "abc" remains.
    std::size_t cut = remaining;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  // Exactly 200 documents or exactly 52,428,800 bytes is allowed. With 52,000,000 bytes in use, a
  // file of 428,800 still fits and one byte more does not. The size counted is that of the file,
  // not of its longer base64 form.
  if (index->size() >= kMaxDocuments || used_size + bytes->size() > kMaxVaultBytes) return refusal(kVaultFull);

  json entry = json::object();
  entry["id"] = common::new_uuid_v4(ctx.random);
  entry["name"] = name;
  entry["mime"] = *mime;
  entry["size"] = static_cast<std::uint64_t>(bytes->size());
  entry["text"] = text;
  entry["searchStatus"] = status;
  entry["createdAt"] = common::unix_now(ctx.clock);
  index->push_back(entry);

  // The limits were checked under the same lock, so no other import that takes this lock can use
  // up the room in between.
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return refusal(kVaultBusy);
  if (auto stored = store_document(vault, **session, entry["id"].get<std::string>(), *bytes, *index); !stored)
    return stored.error();
  if (!transaction->commit().ok()) return refusal(kImportCommitFailed);
  return premium_answer(entry);
}

Result<nlohmann::ordered_json> other_operation(PremiumFileContext& ctx, std::string_view token,
                                               std::string_view operation,
                                               const std::optional<std::string>& document_id) {
  // An absent or malformed id is refused before the lock is taken. An unknown operation is noticed
  // only once the document has been found in the index.
  if (!document_id) return refusal(kChooseDocument);
  auto key = document_record_key(*document_id);
  if (!key) return key.error();

  // Declared outside the locked block so that the export can go on with its own copy after the
  // lock is released.
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string suggested;
  {
    auto lock = vault::lock_desktop_state(ctx.state);
    if (!lock) return lock.error();
    vault::VaultState& vault = **lock;
    auto session = vault::require_parent_session(vault, token);
    if (!session) return session.error();
    auto index = read_document_index(vault, **session);
    if (!index) return index.error();
    const json* entry = find_entry(*index, *document_id);
    if (!entry) return refusal(kNotInIndex);

    if (operation == "remove") {
      // The index is rebuilt without the entry and without others that carry the same id, since
      // they would point to a record that no longer exists.
      json kept = json::array();
      for (const auto& e : *index)
        if (&e != entry && !(e.is_object() && e.contains("id") && e["id"] == *document_id)) kept.push_back(e);
      auto transaction = common::sqlite::Transaction::begin(vault.connection);
      if (!transaction) return refusal(kVaultBusy);
      if (auto deleted = delete_document(vault, **session, *document_id, kept); !deleted) return deleted.error();
      if (!transaction->commit().ok()) return refusal(kRemoveCommitFailed);
      return nlohmann::ordered_json{{"removed", true}};
    }
    if (operation != "export") return refusal(kUnknownAction);

    auto record = vault::read_profile_record(vault, **session, *key);
    if (!record) return record.error();
    if (!*record) return refusal(kMissing);
    // The size limit is applied again after decoding, because the record is read back from
    // storage.
    bytes = common::base64_decode(**record);
    if (!bytes) return refusal(kDamaged);
    if (bytes->size() > kDocumentFileCap) return refusal(kTooLarge);
    const auto name = entry->find("name");
    // The stored name is cleaned again before it becomes a file name on disk; a missing or
    // non-text name gives "document".
    suggested = sanitize_file_name(name != entry->end() && name->is_string() ? name->get<std::string>() : "document");
  }

  auto path = ctx.dialogs.save_premium_file(document_export_dialog(suggested));
  if (!path) return nlohmann::ordered_json(nullptr);
  // The save dialog can stay open for a long time. A session that ended meanwhile must not lead to
  // a decrypted copy on disk.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  if (auto written = write_chosen_file(*path, *bytes, ctx.write_steps); !written) return written.error();
  return nlohmann::ordered_json{{"saved", true}};
}

}  // namespace

// nlohmann::json sorts its members by key, and parsing its dump into ordered_json keeps the order
// it meets.
nlohmann::ordered_json premium_answer(const json& value) { return nlohmann::ordered_json::parse(value.dump()); }

Result<json> read_document_index(vault::VaultState& vault, const vault::Session& session) {
  auto body = vault::read_profile_record(vault, session, kDocumentIndexKey);
  if (!body) return body.error();
  if (!*body) return json::array();
  // Parsing with exceptions off gives a discarded value for broken JSON, which then becomes an
  // ordinary refusal.
  json index = json::parse(**body, nullptr, false);
  if (index.is_discarded() || !index.is_array()) return refusal(kIndexInvalid);
  // An oversized index also blocks removal, since every operation reads it through here.
  if (index.size() > kMaxDocuments) return refusal(kIndexTooLarge);
  return index;
}

Result<std::string> document_record_key(std::string_view document_id) {
  if (!is_document_id(document_id)) return refusal(kIdInvalid);
  return std::string(kDocumentKeyPrefix) + canonical_id(document_id);
}

// `index` replaces the stored index entirely and must already contain the new entry.
Result<void> store_document(vault::VaultState& vault, const vault::Session& session, std::string_view id,
                            std::span<const std::uint8_t> bytes, const json& index) {
  auto key = document_record_key(id);
  if (!key) return key.error();
  if (auto written = vault::write_profile_record(vault, session, *key, common::base64_encode(bytes)); !written)
    return written.error();
  return vault::write_profile_record(vault, session, kDocumentIndexKey, index.dump());
}

// `index` must already lack the removed entry. It is written only after the record has been
// deleted.
Result<void> delete_document(vault::VaultState& vault, const vault::Session& session, std::string_view id,
                             const json& index) {
  auto key = document_record_key(id);
  if (!key) return key.error();
  if (!vault::delete_profile_record(vault, session, *key)) return refusal(kDeleteFailed);
  return vault::write_profile_record(vault, session, kDocumentIndexKey, index.dump());
}

std::string sanitize_file_name(std::string_view name) {
  std::string out;
  std::size_t kept = 0;
  auto points = unicode::decode_utf8(name);
  if (points) {
    for (const auto& p : *points) {
      // Counts characters, not bytes, so the result can be longer than 150 bytes.
      if (kept == 150) break;
      const char32_t c = p.value;
      const bool punctuation =
          c < 0x80 && std::string_view("-_. ()").find(static_cast<char>(c)) != std::string_view::npos;
      // Separators such as '/', '\' and ':' are dropped, not replaced: "a/b.pdf" becomes "ab.pdf".
      if (punctuation || is_letter_or_digit(c)) {
        out.append(name.substr(p.offset, p.size));
        ++kept;
      }
    }
  }
  // Used when no character was kept or the name did not decode.
  return out.empty() ? std::string("Tessaryn-document") : out;
}

// Extension and content must agree. The part after the last dot decides, so "scan.pdf.exe" is
// refused whatever its bytes are, and "SCAN.PDF" is treated as pdf.
Result<std::string> sniff_document_type(std::string_view file_name, std::span<const std::uint8_t> bytes) {
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return refusal(kWrongType);
  std::string ext(file_name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (ext == "pdf" && starts_with(bytes, "%PDF-")) return std::string("application/pdf");
  // Plain text has no signature, so the whole content is tested instead.
  if ((ext == "txt" || ext == "csv") && vault::is_valid_utf8(text_of(bytes)) &&
      text_of(bytes).find('\0') == std::string_view::npos)
    return std::string("text/plain");
  if (ext == "png" && starts_with(bytes, "\x89PNG\r\n\x1A\n")) return std::string("image/png");
  if ((ext == "jpg" || ext == "jpeg") && starts_with(bytes, "\xFF\xD8\xFF")) return std::string("image/jpeg");
  // A WebP file has "RIFF" at 0 and "WEBP" at 8; the four bytes between hold a length and are not
  // compared.
  if (ext == "webp" && bytes.size() >= 12 && starts_with(bytes, "RIFF") && starts_with(bytes, "WEBP", 8))
    return std::string("image/webp");
  return refusal(kWrongType);
}

std::pair<std::string, std::string> extract_document_text(std::string_view mime, std::span<const std::uint8_t> bytes) {
  std::string text;
  std::string status = "geen-tekst";
  if (mime == "application/pdf") {
    // Made well-formed before the white space test and finish_text, which both depend on decodable
    // text. It also keeps the later index dump from throwing.
    text = utf8_lossy(pdf_text(bytes));
    if (only_white_space(text)) {
      text.clear();
    } else {
      status = "pdf-tekst";
    }
  } else if (mime == "text/plain") {
    text = utf8_lossy(text_of(bytes));
    status = "tekst";
  }
  return {finish_text(std::move(text)), std::move(status)};
}

Result<nlohmann::ordered_json> premium_document(PremiumFileContext& ctx, std::string_view token,
                                                std::string_view operation,
                                                const std::optional<std::string>& document_id) {
  // Listing needs no dialog, so session check and reading happen under one lock.
  if (operation == "list") {
    auto lock = vault::lock_desktop_state(ctx.state);
    if (!lock) return lock.error();
    auto session = vault::require_parent_session(**lock, token);
    if (!session) return session.error();
    auto index = read_document_index(**lock, **session);
    if (!index) return index.error();
    return premium_answer(json{{"documents", *index}});
  }
  // Checked before any dialog opens. The operations check again under their own lock, because none
  // is held in between.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  if (operation == "import") return import_document(ctx, token);
  return other_operation(ctx, token, operation, document_id);
}

}  // namespace tessaryn::premium
