#pragma once
// desktop_update_check and desktop_update_install on the dispatcher.
#include "dispatch/dispatch_command.h"
#include "updating/update_service.h"

namespace tessaryn::updating {

void register_update_commands(dispatch::Dispatcher& dispatcher, UpdateServices& services);

}  // namespace tessaryn::updating
