/*
 * Decides whether a command may use the open session. The guards meet in checked(), which tests
 * the token, then the household access, then the account kind, and returns a pointer into
 * vault.session. That pointer is good only while the session stays in place, so callers use it
 * under the lock they already hold. The two functions that take a DesktopState lock it themselves
 * and let no pointer out.
 */
#include "vault/session_guards.h"

#include <openssl/crypto.h>

#include "vault/household_access.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

bool token_matches(const Session& session, std::string_view token) {
  // CRYPTO_memcmp reads 43 bytes from both sides, so both lengths are tested first; an empty token
  // ends here. The comparison takes the same time wherever the first difference lies.
  if (token.size() != kSessionTokenLength || session.token.size() != kSessionTokenLength) return false;
  return CRYPTO_memcmp(token.data(), session.token.data(), kSessionTokenLength) == 0;
}

Result<Session*> checked(VaultState& vault, std::string_view token, bool parent_only) {
  if (!vault.session || !token_matches(*vault.session, token)) return sentence(sentences::kSessionInvalid);
  if (auto access = check_household_access(vault.connection, *vault.session); !access) return access.error();
  if (parent_only && vault.session->is_child()) return sentence(sentences::kParentOnly);
  return &*vault.session;
}

}  // namespace

Result<const Session*> require_session(VaultState& vault, std::string_view token) {
  auto s = checked(vault, token, false);
  if (!s) return s.error();
  return *s;
}

Result<const Session*> require_parent_session(VaultState& vault, std::string_view token) {
  auto s = checked(vault, token, true);
  if (!s) return s.error();
  return *s;
}

Result<Session*> parent_session_mut(VaultState& vault, std::string_view token) { return checked(vault, token, true); }

Result<void> check_parent_session(DesktopState& state, std::string_view token) {
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  if (auto s = require_parent_session(**lock, token); !s) return s.error();
  return {};
}

Result<RequestIdentity> sync_identity(DesktopState& state, std::string_view token) {
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  auto s = require_parent_session(vault, token);
  if (!s) return s.error();
  // Built before `lock` goes out of scope, so the session is read only while the state is held.
  return RequestIdentity{vault.identity.group_id, SecureBytes(vault.identity.group_secret.span()), (*s)->scope.id};
}

}  // namespace tessaryn::vault
