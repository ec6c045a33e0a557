#pragma once
// Creating a local adult account: its credentials, its wrapped data key, its birth date, and its session.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_credentials.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

inline constexpr std::size_t kMaxLocalAccounts = 100;
inline constexpr std::size_t kMaxAccountNameScalars = 80;
inline constexpr int kAdultAge = 18;

// The name without white space at either end, when it keeps 1 to 80 scalar values and no control
// characters (below 32, or 127 to 159).
std::optional<std::string> clean_account_name(std::string_view name);

struct NewAccount {
  std::string name;
  SecretText password;
  SecretText pin;
  std::string birth_date;
};

// The snapshot with the new account unlocked. Nothing is stored unless everything is: the profile row and
// the birth-date record go in one transaction, and the session opens only once that has committed.
Result<nlohmann::ordered_json> local_account_create(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                    const KeyDerivation& derivation, const common::Clock& clock,
                                                    const NewAccount& account);

}  // namespace tessaryn::vault
