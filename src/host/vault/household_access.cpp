/*
 * Looks up the link between the session's second parent and the owner, and turns a withdrawn or
 * missing link into the marked refusal.
 */
#include "vault/household_access.h"

#include <string>

#include "vault/sentences.h"

namespace tessaryn::vault {

Result<void> check_household_access(common::sqlite::Connection& connection, const Session& session) {
  if (!session.actor) return {};
  const auto failed = [] { return user_error(std::string(sentences::kHouseholdAccessCheckFailed)); };
  auto stmt = connection.prepare("SELECT active=1 FROM household_links WHERE actor_id=? AND owner_id=?");
  if (!stmt) return failed();
  if (!stmt->bind_text(1, session.actor->id).ok() || !stmt->bind_text(2, session.scope.id).ok()) return failed();
  auto row = stmt->step();
  // A failed query gets its own sentence, so that it is not taken for a withdrawal.
  if (!row) return failed();
  // row is false when no link exists; that case falls through to the refusal.
  if (*row && stmt->column_int64(0) == 1) return {};
  return user_error(std::string(sentences::kHouseholdAccessChangedPrefix) +
                    std::string(sentences::kHouseholdAccessWithdrawn));
}

}  // namespace tessaryn::vault
