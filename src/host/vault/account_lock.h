#pragma once
// Ending the open session, and dropping the work of other modules that belonged to it.
#include <string_view>

#include <nlohmann/json.hpp>

#include "ais_sandbox/sandbox_state.h"
#include "backup/backup_state.h"
#include "common/result.h"
#include "device_sync/sync_state.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::vault {

// The shared states whose slots belong to a session. Their locks are taken only after DesktopState has
// been released.
struct SessionWork {
  backup::BackupState& backups;
  ais_sandbox::SandboxState& sandbox;
  device_sync::SyncState& sync;
};

// Cancels and empties the sandbox job; an unusable slot is skipped.
void drop_sandbox_job(ais_sandbox::SandboxState& sandbox);
// The synchronisation slots, the backup selection and the sandbox job, in that order.
void clear_session_work(SessionWork& work);

// The snapshot of the locked state. Compares the token itself (no household check), so a second parent
// whose access was withdrawn can still lock.
Result<nlohmann::ordered_json> local_account_lock(lifecycle::LifecycleState& lifecycle, DesktopState& state,
                                                  SessionWork& work, std::string_view token);

}  // namespace tessaryn::vault
