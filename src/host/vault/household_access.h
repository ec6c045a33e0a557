#pragma once
// Whether a second parent's session may still open the owner's administration.
#include "common/result.h"
#include "common/sqlite.h"
#include "vault/session.h"

namespace tessaryn::vault {

// Passes at once for a session without a second parent. Otherwise the link must still be active; a
// withdrawn or missing link answers the marker "TESSARYN_HOUSEHOLD_ACCESS_CHANGED: " and the sentence
// behind it. Never changes the session.
Result<void> check_household_access(common::sqlite::Connection& connection, const Session& session);

}  // namespace tessaryn::vault
