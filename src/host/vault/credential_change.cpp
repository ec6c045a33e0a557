/*
 * Replaces the password and PIN of the person who has the session open and gives the session a new
 * token. The current credential yields the data key, which is wrapped under both new codes; the
 * key itself stays the same, so stored records need no rewriting. New token, snapshot and stored
 * wraps follow in that order, and a failure in the last two puts the old token back. Work tied to
 * the old token is dropped only after the vault lock is released.
 */
#include "vault/credential_change.h"

#include <string>

#include "vault/account_sentences.h"
#include "vault/account_unlock.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/lockout_store.h"
#include "vault/session_guards.h"

namespace tessaryn::vault {
namespace {

namespace s = account_sentences;

UserError sentence(std::string_view text) { return user_error(std::string(text)); }

Result<void> store_wraps(VaultState& vault, std::string_view profile_id, std::span<const std::uint8_t> password_wrap,
                         std::span<const std::uint8_t> pin_wrap) {
  // One statement sets both wraps, so the account cannot end up with a new password beside an old
  // PIN.
  auto stmt = vault.connection.prepare("UPDATE profiles SET password_wrap=?,pin_wrap=? WHERE id=?");
  if (!stmt || !stmt->bind_blob(1, password_wrap).ok() || !stmt->bind_blob(2, pin_wrap).ok() ||
      !stmt->bind_text(3, profile_id).ok())
    return sentence(s::kNewWrapsNotStored);
  // An UPDATE that matches no row still succeeds in SQLite, so the count of changed rows is what
  // reveals an unknown id.
  if (auto done = stmt->step(); !done || vault.connection.changes() != 1) return sentence(s::kNewWrapsNotStored);
  return {};
}

// Everything under the vault lock, from the session check to the snapshot.
Result<nlohmann::ordered_json> change_locked(DesktopState& state, VaultState& vault, const KeyDerivation& derivation,
                                             std::string_view token, const CredentialChange& change) {
  auto session = require_parent_session(vault, token);
  if (!session) return session.error();
  // A second parent changes their own codes, not the owner's, hence the actor's id first. It is a
  // copy, independent of the session that is modified below.
  const std::string profile_id = (*session)->actor ? (*session)->actor->id : (*session)->scope.id;

  auto key = verify_credential(vault, derivation, profile_id, change.current.view(), change.method);
  if (!key) return key.error();
  auto password_wrap = wrap_account_key(vault, derivation, profile_id, kMethodPassword, change.new_password.view(), *key);
  if (!password_wrap) return password_wrap.error();
  auto pin_wrap = wrap_account_key(vault, derivation, profile_id, kMethodPin, change.new_pin.view(), *key);
  if (!pin_wrap) return pin_wrap.error();
  // Both wraps are made from this key, so it can be wiped only after the second one.
  key->wipe();

  // Looks the session up again for writing, and must do so while the vault still holds the token
  // the caller passed.
  auto open = parent_session_mut(vault, token);
  if (!open) return open.error();
  Session& changing = **open;
  // A copy, because the next line overwrites the token and a failure needs the old value.
  const std::string old_token = changing.token;
  changing.token = make_session_token(vault.services.random);
  // The snapshot with the new token is built before the new wraps are stored: when either fails, the
  // session keeps its old token and the account its old codes, so nothing is left half changed and the
  // page keeps the session it holds.
  auto snapshot = bootstrap_snapshot(state, vault);
  if (snapshot) {
    // The wraps do not appear in the snapshot, so storing them afterwards does not make it
    // outdated. A failed store replaces the finished snapshot with its error, which triggers the
    // restore below.
    if (auto stored = store_wraps(vault, profile_id, *password_wrap, *pin_wrap); !stored) snapshot = stored.error();
  }
  if (!snapshot) changing.token = old_token;
  return snapshot;
}

}  // namespace

Result<nlohmann::ordered_json> local_account_change_credentials(lifecycle::LifecycleState& lifecycle,
                                                                DesktopState& state, SessionWork& work,
                                                                const KeyDerivation& derivation,
                                                                std::string_view token,
                                                                const CredentialChange& change) {
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();
  if (!is_credential_shape(change.method, change.current.view())) return sentence(s::kCheckCurrentLogin);
  // Both new codes are judged before the vault is locked and before the current one is tried, so a
  // rejected new PIN never reaches verify_credential.
  if (auto valid = validate_new_credentials(change.new_password.view(), change.new_pin.view()); !valid)
    return valid.error();

  Result<nlohmann::ordered_json> snapshot = sentence(s::kSessionChanged);
  bool token_changed = false;
  {
    auto lock = lock_desktop_state(state);
    if (!lock) return lock.error();
    VaultState& vault = **lock;
    // Taken under the same lock as the change, so a difference afterwards comes from this call.
    const std::string before = vault.session ? vault.session->token : std::string();
    snapshot = change_locked(state, vault, derivation, token, change);
    // After a failure the old token is back and the comparison gives false, so the backup
    // selection and sandbox job survive a mistyped code.
    token_changed = vault.session && vault.session->token != before;
  }
  // Work picked under the old token does not carry over to the new one.
  if (token_changed) {
    // Runs outside the block above, when the vault lock is already released, but still under the
    // operation guard.
    backup::clear_backup_selection(work.backups);
    drop_sandbox_job(work.sandbox);
  }
  return snapshot;
}

}  // namespace tessaryn::vault
