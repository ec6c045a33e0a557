#pragma once
// Opening the session of a local account with its password or PIN.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_credentials.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

inline constexpr std::size_t kMaxCredentialBytes = 128;

// "password" or "pin" exactly, and a credential of 1 to 128 bytes.
bool is_credential_shape(std::string_view method, std::string_view credential);

// The snapshot with the account unlocked (for a second parent: the owner's administration).
Result<nlohmann::ordered_json> local_account_unlock(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                    const KeyDerivation& derivation, std::string_view account_id,
                                                    const SecretText& credential, std::string_view method);

}  // namespace tessaryn::vault
