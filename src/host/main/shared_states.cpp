#include "main/shared_states.h"

namespace tessaryn::main {

SharedStates create_shared_states() {
  SharedStates s;
  s.sync = std::make_unique<device_sync::SyncState>();
  s.update = std::make_unique<updating::UpdateState>();
  auto backups = std::make_unique<backup::BackupState>();
  // The thread only watches the slot weakly and ends with it.
  backup::start_backup_expiry_thread(backups->slot).detach();
  s.backups = std::move(backups);
  s.sandbox = std::make_unique<ais_sandbox::SandboxState>();
  s.live_bank = std::make_unique<ais_live::LiveBankOperation>();
  return s;
}

}  // namespace tessaryn::main
