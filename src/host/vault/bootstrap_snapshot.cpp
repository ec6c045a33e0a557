/*
 * Assembles the record the page starts from, in one of three forms: locked, child or parent.
 * bootstrap_snapshot picks the form from the session in the vault and expects its caller to hold
 * the lock. The two refreshing entry points take the lock themselves, first end a session whose
 * household access fails, and differ only in what happens when the snapshot cannot be built. Each
 * form has the same eight keys, with null or empty values where something does not apply.
 */
#include "vault/bootstrap_snapshot.h"

#include <string>

#include "household/household.h"
#include "vault/record_store.h"

namespace tessaryn::vault {
namespace {

using Json = nlohmann::ordered_json;

Json accounts_json(const std::vector<AccountSummary>& accounts) {
  Json list = Json::array();
  for (const auto& a : accounts) list.push_back(account_summary_json(a));
  return list;
}

// An ordered_json keeps insertion order, so the order of these assignments is the order of the
// keys in the output.
Json snapshot(Json accounts, Json active, Json token, Json entries, std::string data_directory, Json child,
              Json household, Json age_profile) {
  Json j;
  j["accounts"] = std::move(accounts);
  j["activeAccount"] = std::move(active);
  j["sessionToken"] = std::move(token);
  j["entries"] = std::move(entries);
  j["dataDirectory"] = std::move(data_directory);
  j["child"] = std::move(child);
  j["household"] = std::move(household);
  j["ageProfile"] = std::move(age_profile);
  return j;
}

Json or_null(std::optional<Json> value) { return value ? std::move(*value) : Json(nullptr); }

Result<Json> locked_snapshot(DesktopState& state, VaultState& vault) {
  auto accounts = list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  return snapshot(accounts_json(*accounts), nullptr, nullptr, Json::object(), state.data_directory.string(), nullptr,
                  nullptr, nullptr);
}

Result<Json> child_snapshot(VaultState& vault, const Session& session) {
  auto child = household::child_profile(vault, session);
  if (!child) return child.error();
  // A child never sees the other accounts of the computer.
  Json own = account_summary_json(session.scope);
  // Entries and the data directory are left empty and the household null, so a child's page learns
  // nothing of them from here.
  return snapshot(Json::array({own}), own, session.token, Json::object(), std::string(), or_null(std::move(*child)),
                  nullptr, nullptr);
}

Result<Json> parent_snapshot(DesktopState& state, VaultState& vault, const Session& session) {
  // Comes before the first record is read, so a second parent whose access has ended gets an error
  // and no entries.
  if (auto access = household::check_household_access(vault.connection, session); !access) return access.error();
  if (auto refreshed = household::refresh_child_projections(state, vault, session); !refreshed)
    return refreshed.error();

  Json entries = Json::object();
  for (const char* key : kPageKeys) {
    auto text = read_profile_record(vault, session, key);
    // Two layers: a failed read ends the whole snapshot, while a key that was never stored is left
    // out of `entries` instead of appearing as null.
    if (!text) return text.error();
    if (*text) entries[key] = std::move(**text);
  }

  auto accounts = list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  // For a second parent the active account and the age profile are their own, while the entries
  // above come from the owner's scope.
  const AccountSummary& person = session.actor ? *session.actor : session.scope;

  auto overview = household::household_info(vault, session);
  if (!overview) return overview.error();

  auto birth_date = read_profile_record(vault, session, birth_date_record_key(person.id));
  if (!birth_date) return birth_date.error();
  Json age_profile = household::build_age_profile(*birth_date, vault.services.clock);

  return snapshot(accounts_json(*accounts), account_summary_json(person), session.token, std::move(entries),
                  state.data_directory.string(), nullptr, or_null(std::move(*overview)), std::move(age_profile));
}

Result<Json> refreshed_snapshot(DesktopState& state, bool* session_ended, bool end_unbuildable) {
  // Reset before the lock is tried, so the caller's flag is defined even when locking fails.
  if (session_ended) *session_ended = false;
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  // Any error from the check ends the session, whatever its cause. The snapshot below then takes
  // the locked form.
  if (vault.session && !household::check_household_access(vault.connection, *vault.session)) {
    end_session(vault);
    if (session_ended) *session_ended = true;
  }
  auto snapshot = bootstrap_snapshot(state, vault);
  // Returns the error as it stands when no session is open, since the account list itself then
  // failed and a retry would read the same list, or when the caller wants the session kept.
  if (snapshot || !vault.session || !end_unbuildable) return snapshot;
  // The page asks at its start: a session whose snapshot cannot be built is then held by no page. It
  // ends, and the page gets the account list, where opening the account again tells why.
  end_session(vault);
  if (session_ended) *session_ended = true;
  // With the session gone this takes the locked path; if that fails too, its error is returned and
  // `session_ended` stays true.
  return bootstrap_snapshot(state, vault);
}

}  // namespace

std::string birth_date_record_key(std::string_view account_id) { return "__local_age_v1/" + std::string(account_id); }

// The three branches do not fall back on one another: a failing parent snapshot is answered as an
// error, not as the locked form.
Result<Json> bootstrap_snapshot(DesktopState& state, VaultState& vault) {
  if (!vault.session) return locked_snapshot(state, vault);
  if (vault.session->is_child()) return child_snapshot(vault, *vault.session);
  return parent_snapshot(state, vault, *vault.session);
}

Result<Json> bootstrap_snapshot_refresh(DesktopState& state, bool* session_ended) {
  return refreshed_snapshot(state, session_ended, false);
}

Result<Json> desktop_bootstrap_snapshot(DesktopState& state, bool* session_ended) {
  return refreshed_snapshot(state, session_ended, true);
}

}  // namespace tessaryn::vault
