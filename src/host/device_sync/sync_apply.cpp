/*
 * Replaces the local administration with a received snapshot and leaves either the whole new state
 * or the old one. apply_received_administration checks the snapshot, compares the local state with
 * the accepted hash, has a safety copy made, then takes the desktop lock and compares once more
 * before it writes. apply_module_stores does the writing: records first, then the children's
 * journals out of the ledger just stored, then projections, audit entry and sync config. It
 * neither begins nor ends a transaction; its caller rolls back on any error it returns.
 */
#include "device_sync/sync_apply.h"

#include <limits>
#include <map>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_sync/safety_copy.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "household/child_accounts.h"
#include "household/household.h"
#include "premium/module_ids.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Matches whole keys of the known modules, not the prefix, so another key that starts with
// "__premium_" is stored as received, without a new revision.
bool is_module_key(std::string_view key) {
  for (std::string_view id : premium::kModuleIds)
    if (premium::module_record_key(id) == key) return true;
  return false;
}

// Needs the desktop lock and an open transaction from the caller, because a refusal halfway leaves
// earlier deletes and writes behind for the ROLLBACK to undo.
Result<void> apply_module_stores(vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session,
                                 const SnapshotRecords& received, const common::Clock& clock,
                                 const ApplyRequest& request) {
  auto& db = vault.connection;
  // The keys are copied out and the query is closed before the deletes below change the table it
  // reads. The prefix is compared with substr because an underscore is a wildcard in LIKE.
  std::vector<std::string> keys;
  {
    auto query = db.prepare("SELECT key FROM profile_records WHERE profile_id=? AND substr(key,1,10)='__premium_'");
    if (!query.ok()) return refusal(sentences::kModuleQueryPrepare);
    if (!query->bind_text(1, session.scope.id).ok()) return refusal(sentences::kModuleQueryBind);
    while (true) {
      auto row = query->step();
      if (!row.ok()) return refusal(sentences::kModuleQueryRow);
      if (!*row) break;
      keys.emplace_back(query->column_text(0));
    }
  }
  // Local revisions have to be read before the rows are deleted. A store without an unsigned
  // revision gets no entry here, and its replacement starts at 1.
  std::map<std::string, std::uint64_t> revisions;
  for (const auto& key : keys) {
    auto text = vault::read_profile_record(vault, session, key);
    if (!text || !*text) continue;
    const json value = json::parse(**text, nullptr, false);
    if (value.is_object() && value.contains("revision") && value["revision"].is_number_unsigned())
      revisions[key] = value["revision"].get<std::uint64_t>();
  }
  // Every local module row goes, not just those about to be overwritten, so a module absent from
  // the snapshot is absent here afterwards too.
  for (const auto& key : keys) {
    auto del = db.prepare("DELETE FROM profile_records WHERE profile_id=? AND key=?");
    if (!del.ok() || !del->bind_text(1, session.scope.id).ok() || !del->bind_text(2, key).ok())
      return refusal(sentences::kModuleDelete);
    if (auto done = del->step(); !done.ok()) return refusal(sentences::kModuleDelete);
  }
  for (const auto& [key, text] : received) {
    std::string body = text;
    if (is_module_key(key)) {
      json store = json::parse(text, nullptr, false);
      if (store.is_discarded() || !store.is_object()) return refusal(sentences::kModuleDataInvalid);
      // The revision continues the local count and ignores the received one: local 7 and received
      // 3 are stored as 8. At the 64-bit maximum the sum would wrap to 0, so that is refused.
      std::uint64_t next = 1;
      if (const auto it = revisions.find(key); it != revisions.end()) {
        if (it->second == std::numeric_limits<std::uint64_t>::max()) return refusal(sentences::kRevisionTooLarge);
        next = it->second + 1;
      }
      store["revision"] = next;
      body = store.dump();
    }
    if (auto written = vault::write_profile_record(vault, session, key, body); !written) return written.error();
  }

  // Reads the ledger back after the loop above, so the child snapshots come from the received
  // state and not from the replaced one.
  auto ledger_text = vault::read_profile_record(vault, session, kLedgerKey);
  if (!ledger_text) return ledger_text.error();
  if (!*ledger_text) return refusal(sentences::kFamilyLedgerMissing);
  const json ledger = json::parse(**ledger_text, nullptr, false);
  if (ledger.is_discarded()) return refusal(sentences::kFamilyLedgerInvalid);
  // Stays empty when any level of settings.family.childSnapshots is missing or has another type;
  // no child journal is touched then.
  json snapshots = json::array();
  if (ledger.is_object() && ledger.contains("settings") && ledger["settings"].is_object() &&
      ledger["settings"].contains("family") && ledger["settings"]["family"].is_object() &&
      ledger["settings"]["family"].contains("childSnapshots") &&
      ledger["settings"]["family"]["childSnapshots"].is_array())
    snapshots = ledger["settings"]["family"]["childSnapshots"];

  std::vector<household::ChildLink> children;
  {
    auto query = db.prepare("SELECT child_id,member_id FROM child_profiles WHERE parent_id=?");
    if (!query.ok()) return refusal(sentences::kChildQueryPrepare);
    if (!query->bind_text(1, session.scope.id).ok()) return refusal(sentences::kChildQueryBind);
    while (true) {
      auto row = query->step();
      if (!row.ok()) return refusal(sentences::kChildRow);
      if (!*row) break;
      // Ids of another column type, null included, are refused instead of being converted to text.
      if (query->column_type(0) != common::sqlite::ColumnType::text ||
          query->column_type(1) != common::sqlite::ColumnType::text)
        return refusal(sentences::kChildRow);
      children.push_back({std::string(query->column_text(0)), std::string(query->column_text(1))});
    }
  }
  // Goes by the children linked on this device. A child takes the first snapshot with its member
  // id and keeps its present journal when there is none; a snapshot without a linked child is
  // passed over.
  for (const auto& child : children) {
    const json* entry = nullptr;
    for (const auto& candidate : snapshots) {
      if (candidate.is_object() && candidate.contains("memberId") && candidate["memberId"].is_string() &&
          candidate["memberId"].get_ref<const std::string&>() == child.member_id) {
        entry = &candidate;
        break;
      }
    }
    if (!entry) continue;
    const json journal = entry->contains("journal") ? (*entry)["journal"] : json(nullptr);
    if (auto valid = household::validate_child_journal(journal, household::local_today(clock)); !valid)
      return valid.error();
    // The journal is written under the child's own scope and key, not the parent's. The key is
    // moved into that scope, so it must not be used after the next line.
    auto key = household::unwrap_child_key(vault, session, child.child_id);
    if (!key) return key.error();
    const vault::Session scope = household::child_scope(child.child_id, std::move(*key));
    if (auto written = vault::write_profile_record(vault, scope, household::kJournalKey, journal.dump()); !written)
      return written.error();
  }
  // Still inside the transaction: if the refresh or the audit entry fails, the records and
  // journals written above are undone as well.
  if (auto refreshed = household::refresh_child_projections(state, vault, session); !refreshed)
    return refreshed.error();
  if (auto logged = household::append_household_audit(vault, session, "administration.synchronized"); !logged)
    return logged.error();

  // Works on a copy because the request holds the config by const reference. With update set, the
  // hash of the received text becomes the baseline that later local snapshots are compared with.
  Config config = request.config;
  if (request.update) {
    config.revision = request.revision;
    config.baseline_hash = sha256_hex(request.snapshot);
    config.last_sync_at = static_cast<std::uint64_t>(common::unix_now(clock));
  }
  std::string text;
  // An exception escaping here would skip the caller's ROLLBACK and leave the transaction open, so
  // it is turned into a refusal.
  try {
    text = serialize_config(config);
  } catch (const json::exception&) {
    return refusal(sentences::kSyncStateInvalid);
  }
  return vault::write_profile_record(vault, session, kConfigKey, text);
}

}  // namespace

Result<void> apply_received_administration(vault::DesktopState& state, std::string_view token,
                                           common::RandomSource& random, const common::Clock& clock,
                                           const ApplyRequest& request) {
  auto received = check_sync_snapshot(request.snapshot);
  if (!received) return received.error();
  auto local = local_sync_snapshot(state, token);
  if (!local) return local.error();
  // Stops before a safety copy is made if the local state is no longer the one the user agreed to
  // replace.
  if (sha256_hex(*local) != request.expected_local) return refusal(sentences::kLocalChanged);
  // The copy must succeed before anything is replaced; on failure the local administration is
  // still untouched.
  if (auto copied = make_safety_copy(state, token, random, request.config, *local); !copied) return copied.error();

  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  // This function held no lock while the first snapshot and the copy were made, so the state may
  // have changed since. From here the lock is kept until the commit, and the hash checked now is
  // that of the state being replaced.
  auto again = build_sync_snapshot(**lock, **session);
  if (!again) return again.error();
  if (sha256_hex(*again) != request.expected_local) return refusal(sentences::kChangedWhileWaiting);
  auto& db = (*lock)->connection;
  // IMMEDIATE claims the database's write lock at once, so a busy store is refused here and not
  // halfway through the writes.
  if (!db.exec("BEGIN IMMEDIATE").ok()) return refusal(sentences::kStoreBusy);
  if (auto applied = apply_module_stores(state, **lock, **session, *received, clock, request); !applied) {
    (void)db.exec("ROLLBACK");
    return applied.error();
  }
  if (!db.exec("COMMIT").ok()) {
    // A refused COMMIT can leave the transaction open; end it so the next one on this connection starts.
    (void)db.exec("ROLLBACK");
    return refusal(sentences::kCommitFailed);
  }
  return {};
}

}  // namespace tessaryn::device_sync
