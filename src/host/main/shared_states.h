#pragma once
// One instance of each per process, created before the first command and reachable from every command.
#include <memory>
#include <thread>

#include "ais_live/live_bank_operation.h"
#include "ais_sandbox/sandbox_state.h"
#include "backup/backup_state.h"
#include "device_sync/sync_state.h"
#include "updating/update_state.h"

namespace tessaryn::main {

struct SharedStates {
  std::unique_ptr<device_sync::SyncState> sync;
  std::unique_ptr<updating::UpdateState> update;
  std::unique_ptr<backup::BackupState> backups;
  std::unique_ptr<ais_sandbox::SandboxState> sandbox;
  std::unique_ptr<ais_live::LiveBankOperation> live_bank;
};

// In start-up order: sync, update, the backup expiry thread and then its state, sandbox, live bank.
// Throws std::system_error when the expiry thread cannot be started.
SharedStates create_shared_states();

}  // namespace tessaryn::main
