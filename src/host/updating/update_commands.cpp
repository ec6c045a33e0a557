/*
 * Connects two dispatcher commands to the update operations. A check always answers success, with
 * any problem inside its status object, while an installation's failure becomes a command failure
 * carrying its message.
 */
#include "updating/update_commands.h"

namespace tessaryn::updating {

void register_update_commands(dispatch::Dispatcher& d, UpdateServices& s) {
  using dispatch::CommandAnswer;
  using dispatch::CommandCall;
  // Both handlers hold the services by reference, so these must outlive the dispatcher's use of
  // them.
  d.register_body("desktop_update_check",
                  [&s](const CommandCall&) { return CommandAnswer::success(desktop_update_check(s)); });
  d.register_body("desktop_update_install", [&s](const CommandCall& call) {
    auto done = desktop_update_install(s, call.args.text("expectedVersion"));
    if (!done) return CommandAnswer::failure(done.error().message);
    return CommandAnswer::success(nullptr);
  });
}

}  // namespace tessaryn::updating
