#pragma once
// The birth date of the person who has the session open: set by account creation and by local_age_update.
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// Writes `birth_date` (already checked) under the birth-date key of the session's own person (a second
// parent's own id, else the scope id) into the scope account's store. One record write, no transaction.
Result<void> write_birth_date_record(VaultState& vault, const Session& session, std::string_view birth_date);

// The command: checks the date and the adult age before the session, stores it, and answers the snapshot.
Result<nlohmann::ordered_json> local_age_update(DesktopState& state, std::string_view session_token,
                                                std::string_view birth_date);

}  // namespace tessaryn::vault
