#pragma once
#include <functional>
// The commands that answer the bootstrap snapshot without changing an account: desktop_bootstrap and
// local_age_update.
#include "dispatch/dispatch_command.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// `clear_session_work` runs, with DesktopState released, after a refresh ended a withdrawn second parent's
// session, so that no work of that session outlives it.
void register_snapshot_commands(dispatch::Dispatcher& dispatcher, DesktopState& state,
                                std::function<void()> clear_session_work = {});

}  // namespace tessaryn::vault
