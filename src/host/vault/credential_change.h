#pragma once
// A new password and PIN for the user's own account: the same data key wrapped anew, a new session token.
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_credentials.h"
#include "vault/account_lock.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

struct CredentialChange {
  SecretText current;
  std::string method;
  SecretText new_password;
  SecretText new_pin;
};

// The snapshot with the new token. A wrong current credential counts as a failed attempt. The backup
// selection and the sandbox job are dropped afterwards; the synchronisation slots are left alone.
Result<nlohmann::ordered_json> local_account_change_credentials(lifecycle::LifecycleState& lifecycle,
                                                                DesktopState& state, SessionWork& work,
                                                                const KeyDerivation& derivation,
                                                                std::string_view token,
                                                                const CredentialChange& change);

}  // namespace tessaryn::vault
