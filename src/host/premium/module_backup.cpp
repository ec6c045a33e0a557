/*
 * Packs the open administration's module records and documents into one sealed file and puts such
 * a file back in their place. premium_archive checks password and session, then hands over to
 * export_backup or import_backup. Both run the content through validate_module_backup, so an
 * export that import would refuse is not written. The state lock is released before the save
 * dialog opens and is taken after the open dialog closes, so the session is checked again once a
 * dialog has returned. A restore runs under the lock and inside one transaction, and its commit
 * comes after the writes and the refresh have succeeded.
 */
#include "premium/module_backup.h"

#include <limits>
#include <optional>
#include <set>

#include "common/base64.h"
#include "common/sqlite.h"
#include "premium/module_ids.h"
#include "premium/module_schemas.h"
#include "premium/sealed_files.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

// Six module records and the index take 7 places, which leaves 207 - 7 = 200 for documents.
constexpr std::size_t kMaxBackupRecords = 207;
// Counted in bytes, not characters: a name of two-byte letters reaches the limit at 300 of them.
constexpr std::size_t kMaxNameBytes = 600;
constexpr std::size_t kMaxEntryTextBytes = 400'000;

UserError refusal(std::string_view s) { return user_error(std::string(s)); }

// Parsed JSON holds non-negative integers as unsigned, but a number set from a C++ int is signed,
// like the version in export_backup, so both kinds must be accepted. The unsigned test goes first
// because is_number_integer is true for both. -1, 1.0 and "1" give nothing.
std::optional<std::uint64_t> unsigned_integer(const json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

// Compares with the rebuilt key of each module instead of cutting the id out, so a well-formed key
// around an unknown id gives nothing. The returned view points into kModuleIds and does not depend
// on `key`.
std::optional<std::string_view> module_of_key(std::string_view key) {
  for (auto id : kModuleIds)
    if (key == module_record_key(id)) return id;
  return std::nullopt;
}

// The size is tested before parsing, and a parse failure gives a discarded value instead of an
// exception. Members other than revision and data do not make a record invalid.
bool valid_module_record(std::string_view module_id, const std::string& text) {
  if (text.size() > kMaxModuleDataBytes) return false;
  const json record = json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return false;
  auto revision = record.find("revision");
  auto data = record.find("data");
  if (revision == record.end() || !unsigned_integer(*revision) || data == record.end()) return false;
  return validate_module_data(module_id, *data);
}

// Holds index and document records to a one-to-one match: each entry must lead to its own record,
// and the final count finds records that no entry names. Without an index the list counts as
// empty, so a single document record is then enough for a refusal.
Result<void> check_documents(const BackupRecords& records) {
  json index = json::array();
  if (auto it = records.find(std::string(kDocumentIndexKey)); it != records.end()) {
    index = json::parse(it->second, nullptr, false);
    if (index.is_discarded() || !index.is_array()) return refusal("De documentenindex in de back-up is ongeldig.");
  }
  if (index.size() > kMaxDocuments) return refusal("De documentenindex is te groot.");

  std::set<std::string> seen;
  std::uint64_t sizes = 0;
  std::uint64_t texts = 0;
  for (const auto& entry : index) {
    // The const operator[] may not be used with a key that is absent, so contains has to come
    // first.
    const json* id = entry.is_object() && entry.contains("id") ? &entry["id"] : nullptr;
    if (!id || !id->is_string()) return refusal("Een documentnummer ontbreekt.");
    auto key = document_record_key(id->get_ref<const std::string&>());
    if (!key) return key.error();
    // Ids that differ only in their spelling share one record, so they count as the same document.
    if (!seen.insert(*key).second) return refusal("Een document staat dubbel in de back-up.");
    auto record = records.find(*key);
    if (record == records.end()) return refusal("Een document ontbreekt uit de back-up.");
    auto bytes = common::base64_decode(record->second);
    if (!bytes) return refusal("Een document in de back-up is beschadigd.");
    const auto size = entry.contains("size") ? unsigned_integer(entry["size"]) : std::nullopt;
    const json* name = entry.contains("name") ? &entry["name"] : nullptr;
    const json* text = entry.contains("text") ? &entry["text"] : nullptr;
    // The stated size must equal the decoded length, not the longer base64 length. The order
    // matters: name and text are tested for presence and type before their strings are read.
    if (bytes->size() > kDocumentFileCap || !size || *size != bytes->size() || !name || !name->is_string() ||
        name->get_ref<const std::string&>().size() > kMaxNameBytes || !text || !text->is_string() ||
        text->get_ref<const std::string&>().size() > kMaxEntryTextBytes)
      return refusal("Een document heeft ongeldige metadata.");
    if (auto type = sniff_document_type(name->get_ref<const std::string&>(), *bytes); !type) return type.error();
    // Only sizes just proved equal to the real length are added, so a false figure cannot lower
    // the total.
    sizes += *size;
    texts += text->get_ref<const std::string&>().size();
  }
  // Entries were matched to distinct records above, so comparing counts is enough: 2 entries
  // against 3 records means one document is not listed.
  std::size_t document_records = 0;
  for (const auto& [key, text] : records)
    if (key.starts_with(kDocumentKeyPrefix)) ++document_records;
  if (sizes > kMaxVaultBytes || texts > kMaxVaultTextBytes || document_records != index.size())
    return refusal("De documentenback-up is te groot of onvolledig.");
  return {};
}

// Gives a restored module a revision above both the stored one and its own: stored 7 and backup 4
// become 8, stored 7 and backup 12 become 13. Documents, the index and modules without a known
// stored revision keep their text unchanged.
Result<std::string> restored_text(const std::string& key, const std::string& text,
                                  const std::map<std::string, std::uint64_t>& revisions) {
  auto current = revisions.find(key);
  if (!module_of_key(key) || current == revisions.end()) return text;
  json record = json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return refusal("De modulerevisie is ongeldig.");
  std::uint64_t base = current->second;
  if (auto it = record.find("revision"); it != record.end())
    if (auto own = unsigned_integer(*it)) base = std::max(base, *own);
  // Adding one to the largest value would wrap to 0 and make the restored record look older than
  // the one it replaces.
  if (base == std::numeric_limits<std::uint64_t>::max()) return refusal("De modulerevisie is te groot.");
  record["revision"] = base + 1;
  return record.dump();
}

// Gathers the records under the lock, then validates, seals, asks for a name and writes without
// it. A cancelled dialog gives JSON null, not an error.
Result<nlohmann::ordered_json> export_backup(PremiumFileContext& ctx, std::string_view token,
                                             std::string_view password) {
  json records = json::object();
  {
    // One lock spans all reads, so code that changes records under this lock cannot slip in
    // between the index and its documents. The block ends it before the slow sealing and the
    // dialog.
    auto lock = vault::lock_desktop_state(ctx.state);
    if (!lock) return lock.error();
    vault::VaultState& vault = **lock;
    auto session = vault::require_parent_session(vault, token);
    if (!session) return session.error();
    for (auto id : kModuleIds) {
      const std::string key = module_record_key(id);
      auto body = vault::read_profile_record(vault, **session, key);
      if (!body) return body.error();
      // A module without a stored record is left out; a null in its place would fail validation,
      // which accepts only strings.
      if (*body) records[key] = **body;
    }
    auto index = read_document_index(vault, **session);
    if (!index) return index.error();
    if (!index->empty()) {
      records[std::string(kDocumentIndexKey)] = index->dump();
      for (const auto& entry : *index) {
        const json* id = entry.is_object() && entry.contains("id") ? &entry["id"] : nullptr;
        if (!id || !id->is_string()) return refusal("Een documentnummer is ongeldig.");
        auto key = document_record_key(id->get_ref<const std::string&>());
        if (!key) return key.error();
        auto body = vault::read_profile_record(vault, **session, *key);
        if (!body) return body.error();
        // An index entry without its record stops the export, since check_documents would refuse
        // such a backup anyway.
        if (!*body) return refusal("Een document ontbreekt.");
        records[*key] = **body;
      }
    }
  }
  // nlohmann turns a list of pairs that each start with a string into an object. `records` is
  // moved from here and must not be used afterwards.
  const json backup = {{"createdAt", common::unix_now(ctx.clock)},
                       {"format", kModuleBackupFormat},
                       {"records", std::move(records)},
                       {"version", 1}};
  if (auto valid = validate_module_backup(backup); !valid) return valid.error();
  const std::string plaintext = backup.dump();
  // Sealing precedes the dialog, so a failure is reported before a name is asked for. The span
  // borrows `plaintext`, which has to live through the call.
  auto file = seal_password_file(kModuleBackupFile, ctx.derivation, ctx.random, password,
                                 {reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()});
  if (!file) return file.error();

  auto path = ctx.dialogs.save_premium_file(archive_export_dialog());
  if (!path) return nlohmann::ordered_json(nullptr);
  if (chosen_extension(*path) != std::optional<std::string>("tessaryn-modules"))
    return refusal("Gebruik de extensie .tessaryn-modules.");
  // The session may have ended while the dialog was open, so it is checked again before anything
  // reaches the disk.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  if (auto written = write_chosen_file(*path, *file, ctx.write_steps); !written) return written.error();
  return nlohmann::ordered_json{{"saved", true}};
}

// Reading, opening and validating the file happen before the lock is taken, so a wrong password or
// damaged content leaves the stored records untouched. The session check under the lock also
// covers the time spent in the dialog.
Result<nlohmann::ordered_json> import_backup(PremiumFileContext& ctx, std::string_view token,
                                             std::string_view password) {
  auto path = ctx.dialogs.open_premium_file(archive_import_dialog());
  if (!path) return nlohmann::ordered_json(nullptr);
  auto file = read_chosen_file(*path, kModuleBackupFile.max_file_size());
  if (!file) return file.error();
  auto plaintext = open_password_file(kModuleBackupFile, ctx.derivation, password, *file);
  if (!plaintext) return plaintext.error();
  const std::string_view text(reinterpret_cast<const char*>(plaintext->data()), plaintext->size());
  const json backup = json::parse(text, nullptr, false);
  if (backup.is_discarded()) return refusal("De moduleback-up bevat ongeldige gegevens.");
  auto records = validate_module_backup(backup);
  if (!records) return records.error();

  auto lock = vault::lock_desktop_state(ctx.state);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  // Declared after the lock, the transaction is destroyed first, while the lock still exists. An
  // error return below skips the commit.
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return refusal("De lokale opslag is tijdelijk bezet.");
  if (auto restored = restore_module_records(ctx.state, vault, **session, *records, ctx.refresh); !restored)
    return restored.error();
  if (!transaction->commit().ok()) return refusal("Het herstel kon niet worden afgerond.");
  return nlohmann::ordered_json{{"recordCount", records->size()}, {"restored", true}};
}

}  // namespace

// Accepts a fixed set of keys and checks each record by its kind; export_backup calls it on a
// backup still in memory, import_backup on a parsed one.
Result<BackupRecords> validate_module_backup(const json& backup) {
  if (!backup.is_object() || !backup.contains("format") || backup["format"] != kModuleBackupFormat ||
      !backup.contains("version") || unsigned_integer(backup["version"]) != std::optional<std::uint64_t>(1))
    return refusal("Dit is geen Tessaryn-moduleback-up.");
  const json* records = backup.contains("records") ? &backup["records"] : nullptr;
  if (!records || !records->is_object() || records->size() > kMaxBackupRecords)
    return refusal("De moduleback-up bevat te veel records.");
  BackupRecords out;
  for (const auto& [key, value] : records->items()) {
    if (!value.is_string() || value.get_ref<const std::string&>().size() > vault::kMaxRecordBytes)
      return refusal("Een back-uprecord is ongeldig of te groot.");
    const std::string& text = value.get_ref<const std::string&>();
    if (auto module = module_of_key(key)) {
      if (!valid_module_record(*module, text)) return refusal("Een modulerecord bevat ongeldige gegevens.");
    } else if (key == kDocumentIndexKey) {
      // checked with the documents below
    } else if (key.starts_with(kDocumentKeyPrefix)) {
      // Only the form of the id is checked here. check_documents looks records up by the key
      // rebuilt from the index, so a record under another spelling of its key is not found there.
      if (auto id = document_record_key(std::string_view(key).substr(kDocumentKeyPrefix.size())); !id)
        return id.error();
    } else {
      // restore_module_records writes each key it is given, so this refusal keeps a backup from
      // placing other records in the store.
      return refusal("Deze back-up bevat een onbekende opslagsleutel.");
    }
    out.emplace(key, text);
  }
  // Runs after the loop because an index entry may name a record that comes later in the object.
  if (auto documents = check_documents(out); !documents) return documents.error();
  return out;
}

std::map<std::string, std::uint64_t> collect_module_revisions(vault::VaultState& vault, const vault::Session& session) {
  std::map<std::string, std::uint64_t> revisions;
  for (auto id : kModuleIds) {
    const std::string key = module_record_key(id);
    auto stored = read_module_store(vault, session, key);
    // A record that cannot be read is skipped instead of reported, so it does not block the
    // restore that replaces it.
    if (!stored || !stored->is_object()) continue;
    auto it = stored->find("revision");
    if (it == stored->end()) continue;
    if (auto revision = unsigned_integer(*it)) revisions[key] = *revision;
  }
  return revisions;
}

Result<void> restore_module_records(vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session,
                                    const BackupRecords& records, const ProjectionRefresh& refresh) {
  // Must come before the deletes, which remove the records that hold these revisions.
  const auto revisions = collect_module_revisions(vault, session);
  auto index = read_document_index(vault, session);
  if (!index) return index.error();
  // The old index is what names the old documents, so they are deleted by it before the index
  // itself goes.
  for (const auto& entry : *index) {
    const json* id = entry.is_object() && entry.contains("id") ? &entry["id"] : nullptr;
    if (!id || !id->is_string()) return refusal("De documentenindex is ongeldig.");
    auto key = document_record_key(id->get_ref<const std::string&>());
    if (!key) return key.error();
    if (!vault::delete_profile_record(vault, session, *key)) return refusal("De oude kluis kon niet worden vervangen.");
  }
  // All six go, also those the backup lacks, so the result does not mix restored modules with
  // earlier ones.
  for (auto id : kModuleIds)
    if (!vault::delete_profile_record(vault, session, module_record_key(id)))
      return refusal("De oude modulegegevens konden niet worden vervangen.");
  if (!vault::delete_profile_record(vault, session, kDocumentIndexKey))
    return refusal("De oude modulegegevens konden niet worden vervangen.");
  for (const auto& [key, text] : records) {
    auto value = restored_text(key, text, revisions);
    if (!value) return value.error();
    if (auto written = vault::write_profile_record(vault, session, key, *value); !written) return written.error();
  }
  // Runs after the last write so that it works from the restored records; its error reaches
  // import_backup, which then does not commit.
  return refresh(state, vault, session);
}

Result<nlohmann::ordered_json> premium_archive(PremiumFileContext& ctx, std::string_view token,
                                               std::string_view operation, std::string_view password) {
  if (auto ok = check_share_password(password); !ok) return ok.error();
  // Checked before the operation is chosen, so no dialog opens without a parent session.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  if (operation == "export") return export_backup(ctx, token, password);
  if (operation == "import") return import_backup(ctx, token, password);
  return refusal("Deze back-uphandeling is onbekend.");
}

}  // namespace tessaryn::premium
