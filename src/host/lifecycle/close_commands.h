#pragma once
// The three close commands and the hooks that open a close request for the window, the tray and the
// system's exit request.
#include <functional>

#include <nlohmann/json.hpp>

#include "backup/backup_state.h"
#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "lifecycle/window_control.h"
#include "updating/update_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::lifecycle {

struct CloseServices {
  LifecycleState& lifecycle;
  vault::DesktopState& desktop;
  WindowControl& window;
  const updating::UpdateState& update;
  // Clears the work bound to a session that just ended (backup selection, sandbox job, sync slots).
  std::function<void()> clear_session_work;
  // The bootstrap snapshot of the current state, as desktop_bootstrap answers it.
  std::function<Result<nlohmann::ordered_json>()> bootstrap;
};

void report_lifecycle_error(WindowControl& window, const std::string& sentence);
// Opens a request and hands the ticket to the page.
void request_lifecycle_action(CloseServices& services, const std::string& action);
// The exit hook: true when the exit may happen now; otherwise a quit request was started.
bool handle_exit_request(CloseServices& services);

void register_close_commands(dispatch::Dispatcher& dispatcher, CloseServices& services);

}  // namespace tessaryn::lifecycle
