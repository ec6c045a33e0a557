#pragma once
// Everything the page needs to draw the account gate and start on an administration, in one record.
#include <nlohmann/json.hpp>

#include "common/result.h"
#include "vault/account_listing.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// The page keys of the open account, in the order the snapshot reads them.
inline constexpr const char* kPageKeys[] = {
    "zantorilek.public.proef.v1",
    "zantorilek.public.proef.v1.backup",
    "zantorilek.public.proef.appearance.v1",
    "zantorilek.public.proef.dashboard-layout.v1",
    "zantorilek.public.proef.experience.v1",
    "tessaryn.onboarding.draft.v1",
};

// The record key of the birth date of `account_id`, kept in the scope account's store.
std::string birth_date_record_key(std::string_view account_id);

// {accounts, activeAccount, sessionToken, entries, dataDirectory, child, household, ageProfile} of the
// vault as it stands; the first failing step's sentence otherwise, never a partial snapshot. The caller
// holds the DesktopState lock (`vault` is what it guards).
Result<nlohmann::ordered_json> bootstrap_snapshot(DesktopState& state, VaultState& vault);

// Locks, ends a second parent's session whose household access no longer stands (then `session_ended`
// is set), and answers the snapshot.
Result<nlohmann::ordered_json> bootstrap_snapshot_refresh(DesktopState& state, bool* session_ended = nullptr);

// The body of desktop_bootstrap: the refresh above, and a session whose snapshot cannot be built is ended
// too (no page holds its token) and the locked snapshot answered.
Result<nlohmann::ordered_json> desktop_bootstrap_snapshot(DesktopState& state, bool* session_ended = nullptr);

}  // namespace tessaryn::vault
