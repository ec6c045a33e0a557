#include "shell/program_commands.h"

#include "vault/account_lock.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/desktop_store.h"
#include "vault/snapshot_commands.h"

namespace tessaryn::shell {

ProgramCommands::ProgramCommands(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher,
                                 main::ProgramStates& states, main::SharedStates& shared,
                                 lifecycle::WindowControl& window, std::unique_ptr<DialogProvider> dialogs,
                                 const common::Clock& clock, common::RandomSource& random)
    : ctx_(ctx),
      window_(window),
      states_(states),
      shared_(shared),
      dialogs_(std::move(dialogs)),
      close_{*states.lifecycle, *states.desktop, window, *shared.update, [this] { clear_session_work(); },
             [this] { return vault::bootstrap_snapshot_refresh(*states_.desktop); }},
      accounts_{*states.desktop, *states.lifecycle, *shared.backups, *shared.sandbox, *shared.sync, derivation_,
                *dialogs_, clock},
      backups_{*states.desktop, *states.lifecycle, *shared.backups, derivation_, random, *dialogs_, writer_} {
  for (const char* key : {"app", "state", "desktop"}) dispatcher.register_state(key);
  lifecycle::register_close_commands(dispatcher, close_);
  vault::register_snapshot_commands(dispatcher, *states.desktop, [this] { clear_session_work(); });
  vault::register_store_command(dispatcher, *states.desktop, *states.lifecycle);
  vault::register_account_commands(dispatcher, accounts_);
  backup::register_backup_commands(dispatcher, backups_);
}

void ProgramCommands::clear_session_work() {
  vault::SessionWork work{*shared_.backups, *shared_.sandbox, *shared_.sync};
  vault::clear_session_work(work);
}

}  // namespace tessaryn::shell
