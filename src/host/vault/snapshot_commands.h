#pragma once
// The commands that answer the bootstrap snapshot without changing an account: desktop_bootstrap and
// local_age_update.
#include "dispatch/dispatch_command.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

void register_snapshot_commands(dispatch::Dispatcher& dispatcher, DesktopState& state);

}  // namespace tessaryn::vault
