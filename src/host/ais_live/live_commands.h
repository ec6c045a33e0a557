#pragma once
// Registers `ais_live` with the dispatcher; it runs as a task of the asynchronous runtime.
#include "ais_live/live_operation.h"
#include "dispatch/dispatch_command.h"

namespace tessaryn::ais_live {

void register_ais_live_commands(dispatch::Dispatcher& dispatcher, LiveServices& services);

}  // namespace tessaryn::ais_live
