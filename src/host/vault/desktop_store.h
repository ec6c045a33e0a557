#pragma once
// desktop_store: the page's only way to write its own documents. One call writes or deletes one text
// record of the open parent account, and only while the stored value is still the one the page last saw.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// The six keys the page may write, compared byte for byte.
inline constexpr std::string_view kLedgerKey = "zantorilek.public.proef.v1";
inline constexpr std::string_view kLedgerBackupKey = "zantorilek.public.proef.v1.backup";
inline constexpr std::string_view kAppearanceKey = "zantorilek.public.proef.appearance.v1";
inline constexpr std::string_view kDashboardLayoutKey = "zantorilek.public.proef.dashboard-layout.v1";
inline constexpr std::string_view kExperienceKey = "zantorilek.public.proef.experience.v1";
inline constexpr std::string_view kOnboardingDraftKey = "tessaryn.onboarding.draft.v1";

inline constexpr std::size_t kMaxOnboardingDraftBytes = 524'288;
inline constexpr std::size_t kMaxExtraIncomes = 10'000;

// The ledger's audit action.
inline constexpr std::string_view kLedgerAuditAction = "administration.updated";

// A checked payload. The views point into the payload it was read from, which must outlive it.
struct StoreRequest {
  std::string_view key;
  std::optional<std::string_view> value;     // none: delete the record
  std::optional<std::string_view> expected;  // none: the page saw no record
  std::string_view session_token;
};

// Every check of the payload that needs no session: its fields, the key, the kinds and sizes, and the
// shape of a ledger or a draft. The first failing check gives its sentence.
Result<StoreRequest> check_store_payload(const nlohmann::json& payload);

// The compare-and-set inside the caller's transaction: read, compare with `expected`, write or delete,
// and for the ledger the activity log and the children's projections. `vault` is `state`'s locked vault.
Result<void> store_entry(DesktopState& state, VaultState& vault, const Session& session, std::string_view key,
                         std::optional<std::string_view> expected, std::optional<std::string_view> value);

// The command: guard (allowed during a pending close), payload checks, parent session, then one
// immediate transaction around store_entry. Answers null.
Result<nlohmann::ordered_json> desktop_store(DesktopState& state, lifecycle::LifecycleState& lifecycle,
                                             const nlohmann::json& payload);

void register_store_command(dispatch::Dispatcher& dispatcher, DesktopState& state,
                            lifecycle::LifecycleState& lifecycle);

}  // namespace tessaryn::vault
