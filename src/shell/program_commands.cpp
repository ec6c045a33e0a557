#include "shell/program_commands.h"

#include "ais_sandbox/sandbox_state.h"
#include "device_sync/sync_state.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/desktop_store.h"
#include "vault/snapshot_commands.h"

namespace tessaryn::shell {

ProgramCommands::ProgramCommands(dispatch::Dispatcher& dispatcher, main::ProgramStates& states,
                                 main::SharedStates& shared, lifecycle::WindowControl& window,
                                 std::unique_ptr<DialogProvider> dialogs, const common::Clock& clock)
    : states_(states),
      shared_(shared),
      dialogs_(std::move(dialogs)),
      close_{*states.lifecycle, *states.desktop, window, *shared.update, [this] { clear_session_work(); },
             [this] { return vault::bootstrap_snapshot_refresh(*states_.desktop); }},
      accounts_{*states.desktop, *states.lifecycle, *shared.backups, *shared.sandbox, *shared.sync, derivation_,
                *dialogs_, clock} {
  for (const char* key : {"app", "state", "desktop"}) dispatcher.register_state(key);
  lifecycle::register_close_commands(dispatcher, close_);
  vault::register_snapshot_commands(dispatcher, *states.desktop, [this] { clear_session_work(); });
  vault::register_store_command(dispatcher, *states.desktop, *states.lifecycle);
  vault::register_account_commands(dispatcher, accounts_);
}

void ProgramCommands::clear_session_work() {
  if (auto slot = shared_.backups->slot->lock()) (*slot)->reset();
  if (auto job = shared_.sandbox->slot.lock()) ais_sandbox::clear_sandbox_job(**job);
  device_sync::reset_sync_session_state(*shared_.sync);
}

}  // namespace tessaryn::shell
