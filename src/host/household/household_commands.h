/*
 * Declares the family commands, the services they run on and the input for a second parent.
 * Commands that change accounts or links take the whole FamilyServices, while the reading ones and
 * the journal update need only the DesktopState. The session token comes in as plain text with
 * every call and is resolved anew each time, so callers keep no session object.
 * register_household_commands connects the functions to their command names.
 */
#pragma once
// The family commands: child accounts (list, create, reset, remove), the child's own profile and journal,
// the household overview and the second parent (create, revoke).
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_credentials.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::household {

// Every referenced object outlives the dispatcher.
struct FamilyServices {
  // Guarded by its own lock; the vault and its sessions are reached through that lock.
  vault::DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  const vault::KeyDerivation& derivation;  // Argon2idDerivation in the program
  const common::Clock& clock;              // today's date for the birth-date checks
};

Result<nlohmann::ordered_json> child_accounts_list(vault::DesktopState& desktop, std::string_view token);
Result<nlohmann::ordered_json> child_account_create(const FamilyServices& s, std::string_view token,
                                                    std::string_view member_id, const vault::SecretText& password,
                                                    const vault::SecretText& pin);
Result<nlohmann::ordered_json> child_account_reset(const FamilyServices& s, std::string_view token,
                                                   std::string_view child_id, const vault::SecretText& password,
                                                   const vault::SecretText& pin);
Result<nlohmann::ordered_json> child_account_remove(const FamilyServices& s, std::string_view token,
                                                    std::string_view child_id);

Result<nlohmann::ordered_json> child_profile_command(vault::DesktopState& desktop, std::string_view token);
// `journal` is the complete new journal. The answer is the child's profile as rebuilt after
// saving.
Result<nlohmann::ordered_json> child_journal_update(vault::DesktopState& desktop, std::string_view token,
                                                    const nlohmann::json& journal);

// The owner's input for a second parent, still unchecked: household_parent_create cleans the name,
// and parse_birth_date judges the date text.
struct NewParent {
  std::string name;
  vault::SecretText password;
  vault::SecretText pin;
  std::string birth_date;
};
// Open to both parents, provided that a second parent's link still stands.
Result<nlohmann::ordered_json> household_info_command(vault::DesktopState& desktop, std::string_view token);
Result<nlohmann::ordered_json> household_parent_create(const FamilyServices& s, std::string_view token,
                                                       const NewParent& parent);
// `account_id` is the second parent's account, not the owner's; that account itself is not
// deleted.
Result<nlohmann::ordered_json> household_parent_revoke(const FamilyServices& s, std::string_view token,
                                                       std::string_view account_id);

// child_accounts_list, child_account_create, child_account_reset, child_account_remove, child_profile,
// child_journal_update, household_info, household_parent_create, household_parent_revoke.
void register_household_commands(dispatch::Dispatcher& dispatcher, const FamilyServices& services);

}  // namespace tessaryn::household
