#pragma once
// The checks every account command runs before it does anything. Each takes the `sessionToken` the
// command received; an empty text stands for a missing token.
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// The open session when the token is its token and a second parent's access still stands.
Result<const Session*> require_session(VaultState& vault, std::string_view token);
// As require_session, and the session is not a child's.
Result<const Session*> require_parent_session(VaultState& vault, std::string_view token);
// As require_parent_session, for commands that change the session (new token, new picture).
Result<Session*> parent_session_mut(VaultState& vault, std::string_view token);

// Lock, require_parent_session, unlock: for work done without the lock (dialogs, network, long tasks).
Result<void> check_parent_session(DesktopState& state, std::string_view token);

// What the maker's services receive with a request.
struct RequestIdentity {
  std::string group_id;
  SecureBytes group_secret;
  std::string account_id;  // the scope account
};
Result<RequestIdentity> sync_identity(DesktopState& state, std::string_view token);

}  // namespace tessaryn::vault
