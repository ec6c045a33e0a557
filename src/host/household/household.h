#pragma once
// What the account store uses of the family and household module: its two tables, the birth-date rule
// and age profile, the name check over local accounts, the switch of a second parent's session to the
// owner's administration, the activity log and the household overview.
//
// Every function here runs with the DesktopState lock already held by its caller and never takes it.
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/result.h"
#include "common/sqlite.h"
#include "vault/account_summary.h"
#include "vault/desktop_state.h"
#include "vault/household_access.h"
#include "vault/session.h"

namespace tessaryn::household {

// ---- Tables, created by the setup step right after the profiles migration.

// "De lokale gezinskoppeling kon niet worden voorbereid." on any failure.
Result<void> create_child_profiles_table(common::sqlite::Connection& connection);
// "De lokale huishoudkoppeling kon niet worden voorbereid." on any failure.
Result<void> create_household_links_table(common::sqlite::Connection& connection);

// ---- Birth dates.

// Today's calendar date in the computer's local time zone, read from the given clock.
std::chrono::year_month_day local_today(const common::Clock& clock);

// The age in whole years of someone born on `text` ("%Y-%m-%d", exactly ten characters), on `today`.
// "Vul een geldige geboortedatum in." when it is no date at all; "Kies een geboortedatum in de afgelopen
// 125 jaar." when it is not written in exactly that form, lies after today or more than 125 calendar
// years back.
Result<int> parse_birth_date(std::string_view text, std::chrono::year_month_day today);

// {birthDate, age, ageBand, needsAge, localOnly} for the stored birth date (or none), against today's
// local date read from `clock`.
nlohmann::ordered_json build_age_profile(const std::optional<std::string>& stored, const common::Clock& clock);

// ---- Names over the local accounts.

// True when some account's name equals `name` after both are lower-cased with the full Unicode mapping.
bool any_account_name_equal(std::span<const vault::AccountSummary> accounts, std::string_view name);
// True when some account's name has the same bytes as `name`, ASCII letters compared without case.
bool any_name_equal_ignore_case(std::span<const vault::AccountSummary> accounts, std::string_view name);
// The first account with this id that is not a child account.
std::optional<vault::AccountSummary> find_adult_account_by_id(std::span<const vault::AccountSummary> accounts,
                                                              std::string_view id);

// ---- Second parents.

// Called by the unlock after the credentials were verified and before `candidate` is installed. For a
// second parent it switches the candidate to the owner's administration (scope and data key the owner's,
// actor the second parent's own summary); for any other account it changes nothing. On failure the caller
// discards the candidate.
Result<void> unlock_household_access(vault::VaultState& vault, vault::Session& candidate);

// Whether a second parent's access still stands; lives with the session guards that run it.
using vault::check_household_access;

// ---- Activity log and overview.

// Appends {at, actorId, action} to the owner's log, keeping the last 1,000 entries; nothing for a child
// session. "De lokale activiteit kon niet worden bewaard." when it cannot be serialised; the record
// store's sentences otherwise.
Result<void> append_household_audit(vault::VaultState& vault, const vault::Session& session,
                                    std::string_view action);

// {ownerId, actorId, isOwner, parents, canInvite, localOnly, sameComputer, activity} for a parent
// session; nothing for a child session.
Result<std::optional<nlohmann::ordered_json>> household_info(vault::VaultState& vault,
                                                             const vault::Session& session);

// ---- Child accounts.

// Rewrites the projection record of each child account of the scope account; nothing for a child session.
// Inside the caller's transaction where it has one.
Result<void> refresh_child_projections(vault::DesktopState& state, vault::VaultState& vault,
                                       const vault::Session& session);
// The child's own view {profile, journal, canWrite, message} for a child session; nothing for a parent.
Result<std::optional<nlohmann::ordered_json>> child_profile(vault::VaultState& vault, const vault::Session& session);
// The ledger text with settings.family.childSnapshots filled from the parent's child accounts; the text
// unchanged when it has no settings.family object.
Result<std::string> add_child_snapshots(vault::VaultState& vault, const vault::Session& session,
                                        std::string_view ledger);

}  // namespace tessaryn::household
