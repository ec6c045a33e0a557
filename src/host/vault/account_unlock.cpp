/*
 * Opens a session for a local account from its id and a password or PIN. Cheap checks come first,
 * then the vault lock, the account lookup and the credential check that yields the data key. The
 * session is assembled outside the vault and moved in once household access is unlocked, so an
 * earlier failure leaves the vault without a session. The snapshot comes last because it reads the
 * session from the vault.
 */
#include "vault/account_unlock.h"

#include <string>

#include "household/household.h"
#include "vault/account_listing.h"
#include "vault/account_sentences.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/lockout_store.h"

namespace tessaryn::vault {
namespace {

namespace s = account_sentences;

UserError sentence(std::string_view text) { return user_error(std::string(text)); }

}  // namespace

bool is_credential_shape(std::string_view method, std::string_view credential) {
  // The limit counts bytes, not characters: 64 times "é" in UTF-8 is already 128 bytes.
  return (method == kMethodPassword || method == kMethodPin) && !credential.empty() &&
         credential.size() <= kMaxCredentialBytes;
}

Result<nlohmann::ordered_json> local_account_unlock(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                    const KeyDerivation& derivation, std::string_view account_id,
                                                    const SecretText& credential, std::string_view method) {
  // Kept in a local so that it lasts until the function returns, past the release of the vault
  // lock.
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();
  // Refused before the lock is taken, so a malformed request neither waits for the vault nor
  // reaches verify_credential.
  if (!is_credential_shape(method, credential.view())) return sentence(s::kCheckLogin);

  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  if (vault.session) return sentence(s::kLockCurrentFirst);
  auto accounts = list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  // Points into `accounts`, which must stay alive and unchanged until the summary is copied into
  // the candidate.
  const AccountSummary* found = nullptr;
  for (const auto& a : *accounts)
    if (a.id == account_id) {
      found = &a;
      break;
    }
  if (!found) return sentence(s::kAccountUnknown);

  auto key = verify_credential(vault, derivation, found->id, credential.view(), method);
  if (!key) return key.error();

  Session candidate;
  candidate.scope = *found;
  candidate.token = make_session_token(vault.services.random);
  candidate.data_key = std::move(key).value();
  if (auto access = household::unlock_household_access(vault, candidate); !access) return access.error();
  // Has to come before the snapshot: with no session in the vault, bootstrap_snapshot would answer
  // the locked form, without a token.
  vault.session.emplace(std::move(candidate));
  auto snapshot = bootstrap_snapshot(state, vault);
  // Without its snapshot the page never receives the token: a session nobody holds would refuse every
  // retry and hand the administration to the next desktop_bootstrap without a credential.
  if (!snapshot) end_session(vault);
  return snapshot;
}

}  // namespace tessaryn::vault
