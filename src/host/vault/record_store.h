#pragma once
// Per-account text records: each sealed with the scope account's data key (bound to the profile id and
// the record key) and then protected for the user. Neither function begins a transaction; a caller that
// changes several rows wraps them in one.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "vault/desktop_state.h"
#include "vault/session.h"

namespace tessaryn::vault {

inline constexpr std::size_t kMaxRecordBytes = 15'728'640;

// The record's text, or nothing when the key was never written for the session's scope account.
Result<std::optional<std::string>> read_profile_record(VaultState& vault, const Session& session,
                                                       std::string_view key);
// Inserts or replaces the record; a failure leaves the previous record as it was.
Result<void> write_profile_record(VaultState& vault, const Session& session, std::string_view key,
                                  std::string_view text);
// Removes the record of the session's scope account; a key that was never written is no failure.
// "Verwijderen is niet gelukt." when the database refuses.
Result<void> delete_profile_record(VaultState& vault, const Session& session, std::string_view key);

// The UTF-8 check the reader applies (scalar values only: no overlong forms, surrogates or values past
// U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace tessaryn::vault
