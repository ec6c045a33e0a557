/*
 * Gathers the ledger, module stores and documents of one session's profile into a map from record
 * key to text, then writes that map as one JSON object with a format name and the schema hash.
 * Module stores and the ledger are parsed, evened out and dumped again, while the document index
 * and the bodies go in as stored. The sorted map and the sorted object keys of nlohmann::json fix
 * the order of the output. Building ends with the same check that takes the records back out of a
 * snapshot, so both directions obey one set of rules. The first failure ends the work with its
 * error.
 */
#include "device_sync/sync_snapshot.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "device_sync/schema_description.h"
#include "device_sync/sentences.h"
#include "household/household.h"
#include "premium/documents.h"
#include "premium/module_backup.h"
#include "premium/module_ids.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Used when the profile has no ledger record yet. It has to pass check_sync_snapshot itself, hence
// version 1 and the four arrays.
constexpr std::string_view kEmptyLedger =
    R"({"debts":[],"invoices":[],"payments":[],"recurring":[],"settings":{},"version":1})";

// json::dump throws when a string is not valid UTF-8; here that becomes an empty result, so the
// caller can answer with a sentence.
std::optional<std::string> dump(const json& value) {
  try {
    return value.dump();
  } catch (const json::exception&) {
    return std::nullopt;
  }
}

// Text order of the childSnapshots sort: byte order, a missing or non-text id as the empty text.
std::string member_id_of(const json& entry) {
  if (entry.is_object()) {
    const auto it = entry.find("memberId");
    if (it != entry.end() && it->is_string()) return it->get<std::string>();
  }
  return {};
}

}  // namespace

// The description is derived from the engine sources when the program is built (cmake/sync_schema.cmake).
std::string sync_schema_hash() { return json::parse(generated::kSchemaDescription)["hash"].get<std::string>(); }

Result<std::string> build_sync_snapshot(vault::VaultState& vault, const vault::Session& session) {
  SnapshotRecords records;
  auto ledger = vault::read_profile_record(vault, session, kLedgerKey);
  if (!ledger) return ledger.error();
  std::string ledger_text = *ledger ? **ledger : std::string(kEmptyLedger);

  for (std::string_view id : premium::kModuleIds) {
    const std::string key = premium::module_record_key(id);
    auto text = vault::read_profile_record(vault, session, key);
    if (!text) return text.error();
    // A module without a record leaves no key in the snapshot. A stored JSON null does leave one:
    // it becomes {"revision":0}.
    if (!*text) continue;
    json store = json::parse(**text, nullptr, false);
    if (store.is_discarded() || !(store.is_object() || store.is_null())) return refusal(sentences::kModuleDataInvalid);
    if (store.is_null()) store = json::object();
    // Stores that differ only in their revision must give the same text: {"revision":7,"a":1} and
    // {"a":1,"revision":3} both come out as {"a":1,"revision":0}.
    store["revision"] = 0;
    auto canonical = dump(store);
    if (!canonical) return refusal(sentences::kModuleDataInvalid);
    records[key] = std::move(*canonical);
  }

  // Documents are reached only through the index: without one no body is read, and one listed body
  // that is absent refuses the whole snapshot.
  auto index = vault::read_profile_record(vault, session, kDocumentsIndexKey);
  if (!index) return index.error();
  if (*index) {
    const json entries = json::parse(**index, nullptr, false);
    if (entries.is_discarded() || !entries.is_array()) return refusal(sentences::kDocumentIndexInvalid);
    for (const auto& entry : entries) {
      if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string())
        return refusal(sentences::kDocumentIdMissing);
      // The vault stores a body under the canonical form of its id, whichever of the UUID spellings the
      // index carries (a restored module backup may hold any of them).
      auto key = premium::document_record_key(entry["id"].get_ref<const std::string&>());
      if (!key) return refusal(sentences::kDocumentIdInvalid);
      auto body = vault::read_profile_record(vault, session, *key);
      if (!body) return body.error();
      if (!*body) return refusal(sentences::kDocumentMissing);
      records[*key] = std::move(**body);
    }
    records[std::string(kDocumentsIndexKey)] = **index;
  }

  // The children's data joins the ledger text before it is parsed, so the sort and the dump below
  // cover it too.
  auto with_children = household::add_child_snapshots(vault, session, ledger_text);
  if (!with_children) return with_children.error();
  json ledger_value = json::parse(*with_children, nullptr, false);
  if (ledger_value.is_discarded()) return refusal(sentences::kLedgerInvalid);
  // Each level is tested before it is entered; a ledger of another shape skips the sort and is
  // judged by the final check.
  if (ledger_value.is_object() && ledger_value.contains("settings") && ledger_value["settings"].is_object()) {
    auto& settings = ledger_value["settings"];
    if (settings.contains("family") && settings["family"].is_object()) {
      auto& family = settings["family"];
      if (family.contains("childSnapshots") && family["childSnapshots"].is_array()) {
        auto& list = family["childSnapshots"].get_ref<json::array_t&>();
        // Dumping sorts object keys but keeps array order, so this list needs its own sort.
        // Entries with the ids "b", "a" and none come out as none, "a", "b"; those with equal ids
        // keep the order they had.
        std::stable_sort(list.begin(), list.end(),
                         [](const json& a, const json& b) { return member_id_of(a) < member_id_of(b); });
      }
    }
  }
  auto canonical_ledger = dump(ledger_value);
  if (!canonical_ledger) return refusal(sentences::kLedgerInvalid);
  records[std::string(kLedgerKey)] = std::move(*canonical_ledger);

  json snapshot{{"format", kSnapshotFormat}, {"schemaHash", sync_schema_hash()}, {"records", json::object()}};
  for (auto& [key, text] : records) snapshot["records"][key] = std::move(text);
  auto text = dump(snapshot);
  // Document bodies were not parsed above, so one that is not valid UTF-8 first fails at this
  // dump.
  if (!text) return refusal(sentences::kLedgerInvalid);
  auto checked = check_sync_snapshot(*text);
  if (!checked) return checked.error();
  return std::move(*text);
}

Result<std::string> local_sync_snapshot(vault::DesktopState& state, std::string_view token) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  return build_sync_snapshot(**lock, **session);
}

Result<SnapshotRecords> check_sync_snapshot(std::string_view snapshot) {
  // Measured on the whole escaped text and before parsing, so an oversized input costs no parse.
  // The limit equals 96 MiB.
  if (snapshot.size() > kMaxSnapshotBytes) return refusal(sentences::kSnapshotTooLarge);
  json value = json::parse(snapshot, nullptr, false);
  if (value.is_discarded()) return refusal(sentences::kSnapshotNotJson);
  if (!value.is_object() || !value.contains("format") || value["format"] != kSnapshotFormat ||
      !value.contains("schemaHash") || !value["schemaHash"].is_string() ||
      value["schemaHash"].get_ref<const std::string&>() != sync_schema_hash())
    return refusal(sentences::kOtherSchema);
  if (!value.contains("records") || !value["records"].is_object()) return refusal(sentences::kRecordsInvalid);
  SnapshotRecords records;
  for (auto& item : value["records"].items()) {
    if (!item.value().is_string()) return refusal(sentences::kRecordsInvalid);
    records.emplace(item.key(), std::move(item.value().get_ref<std::string&>()));
  }
  auto ledger = records.find(kLedgerKey);
  if (ledger == records.end() || ledger->second.size() > kMaxLedgerBytes)
    return refusal(sentences::kLedgerMissingOrLarge);
  const json doc = json::parse(ledger->second, nullptr, false);
  if (doc.is_discarded()) return refusal(sentences::kLedgerInvalid);
  // `contains` has to come first, because operator[] on a const object is undefined for a missing
  // key.
  const auto is_array = [&](const char* key) { return doc.contains(key) && doc[key].is_array(); };
  // The version must be stored as a whole number: 1.0 equals 1 but is held as a float and is
  // refused.
  if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_number_integer() || doc["version"] != 1 ||
      !is_array("recurring") || !is_array("invoices") || !is_array("debts") || !is_array("payments"))
    return refusal(sentences::kLedgerIncomplete);
  // The ledger is not a module record, so it is taken out while the rest is validated and put back
  // afterwards. Its text is moved out first, as erase destroys the entry.
  std::string ledger_text = std::move(ledger->second);
  records.erase(ledger);
  if (auto modules = validate_module_records(records); !modules) return modules.error();
  records.emplace(std::string(kLedgerKey), std::move(ledger_text));
  return records;
}

Result<void> validate_module_records(const SnapshotRecords& records) {
  // The module part of a snapshot is checked exactly as a module backup's records are.
  json backup = {{"format", premium::kModuleBackupFormat}, {"version", 1}, {"records", json::object()}};
  for (const auto& [key, text] : records) backup["records"][key] = text;
  if (auto checked = premium::validate_module_backup(backup); !checked) return checked.error();
  return {};
}

}  // namespace tessaryn::device_sync
