/*
 * Stores the birth date of the person at the keyboard and answers a fresh snapshot. The date, the
 * age and the session are checked in that order under one vault lock, which is held through the
 * write and the snapshot.
 */
#include "vault/age_update.h"

#include <string>

#include "household/household.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/record_store.h"
#include "vault/sentences.h"
#include "vault/session_guards.h"

namespace tessaryn::vault {

Result<void> write_birth_date_record(VaultState& vault, const Session& session, std::string_view birth_date) {
  // A second parent works in the owner's scope, so the key takes the actor's id while the session
  // still selects the store; the two parents' dates do not overwrite each other.
  const AccountSummary& person = session.actor ? *session.actor : session.scope;
  return write_profile_record(vault, session, birth_date_record_key(person.id), birth_date);
}

Result<nlohmann::ordered_json> local_age_update(DesktopState& state, std::string_view session_token,
                                                std::string_view birth_date) {
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;

  // The date is judged before the session, so a bad date is reported even with a stale token.
  auto age = household::parse_birth_date(birth_date, household::local_today(vault.services.clock));
  if (!age) return age.error();
  // An age of 17 is refused and 18 is accepted.
  if (*age < 18) return user_error(std::string(sentences::kAdultAgeRequired));

  auto session = require_parent_session(vault, session_token);
  if (!session) return session.error();
  if (auto written = write_birth_date_record(vault, **session, birth_date); !written) return written.error();
  // The date is already written here, so an error from the snapshot does not undo it.
  return bootstrap_snapshot(state, vault);
}

}  // namespace tessaryn::vault
