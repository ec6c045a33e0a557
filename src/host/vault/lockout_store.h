#pragma once
// Checking a credential against an account's wrap, with the failed-attempt record kept in the same
// BEGIN IMMEDIATE transaction, so that guesses cannot slip between its read and its update.
#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/account_credentials.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

inline constexpr std::uint32_t kFreeAttempts = 4;
inline constexpr std::uint64_t kMaxLockSeconds = 3600;

// One more failed attempt at `now`: the count rises (it stops at its maximum) and from the fifth failure
// on the account is locked for 60 s doubling per failure, at most an hour.
Failures after_failed_attempt(Failures failures, std::uint64_t now);

// The profile's 32-byte data key when `credential` opens the wrap of `method` ("password" or "pin"). A
// locked account refuses without looking at the credential and without counting; a wrong credential or a
// damaged wrap counts as a failed attempt; a success clears the record.
Result<SecureBytes> verify_credential(VaultState& vault, const KeyDerivation& derivation, std::string_view profile_id,
                                      std::string_view credential, std::string_view method);

}  // namespace tessaryn::vault
