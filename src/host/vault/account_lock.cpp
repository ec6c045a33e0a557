/*
 * Ends the open session when the caller's token matches, then clears what other modules hold for
 * it. A wrong token changes nothing.
 */
#include "vault/account_lock.h"

#include <openssl/crypto.h>

#include <string>

#include "vault/account_sentences.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/session.h"

namespace tessaryn::vault {
namespace {

// The lengths are checked first because CRYPTO_memcmp reads kSessionTokenLength bytes from both
// sides; its running time does not depend on where they differ.
bool same_token(const Session& session, std::string_view token) {
  return token.size() == kSessionTokenLength && session.token.size() == kSessionTokenLength &&
         CRYPTO_memcmp(token.data(), session.token.data(), kSessionTokenLength) == 0;
}

}  // namespace

void drop_sandbox_job(ais_sandbox::SandboxState& sandbox) {
  if (auto slot = sandbox.slot.lock()) ais_sandbox::clear_sandbox_job(**slot);
}

void clear_session_work(SessionWork& work) {
  device_sync::reset_sync_session_state(work.sync);
  backup::clear_backup_selection(work.backups);
  drop_sandbox_job(work.sandbox);
}

Result<nlohmann::ordered_json> local_account_lock(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                  SessionWork& work, std::string_view token) {
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();
  // Starts as the failure for a missing session or another token, and is replaced once the session
  // has ended.
  Result<nlohmann::ordered_json> snapshot = user_error(std::string(account_sentences::kSessionChanged));
  {
    // Held to the end of this block, so it is released before clear_session_work runs.
    auto lock = lock_desktop_state(state);
    if (!lock) return lock.error();
    VaultState& vault = **lock;
    if (!vault.session || !same_token(*vault.session, token)) return snapshot;
    end_session(vault);
    snapshot = bootstrap_snapshot(state, vault);
  }
  // The session is gone whether or not its snapshot could be built: its work goes with it.
  clear_session_work(work);
  return snapshot;
}

}  // namespace tessaryn::vault
