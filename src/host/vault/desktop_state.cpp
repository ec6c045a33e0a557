/*
 * Locks the vault for its callers and swaps the session kept in it, ending the old one before the
 * new one is built.
 */
#include "vault/desktop_state.h"

#include "vault/sentences.h"

namespace tessaryn::vault {

Result<VaultLock> lock_desktop_state(DesktopState& state) {
  auto lock = state.vault.lock();
  if (!lock) return user_error(std::string(sentences::kStorageUnavailable));
  return std::move(*lock);
}

Session& open_session(VaultState& vault, AccountSummary scope, SecureBytes data_key) {
  end_session(vault);
  Session s;
  s.scope = std::move(scope);
  s.token = make_session_token(vault.services.random);
  s.data_key = std::move(data_key);
  return vault.session.emplace(std::move(s));
}

void end_session(VaultState& vault) {
  // Wiped before the reset, while the key is still reachable through the session.
  if (vault.session) vault.session->data_key.wipe();
  vault.session.reset();
}

}  // namespace tessaryn::vault
