#pragma once
// The page's commands for local accounts: create, unlock, lock, credential change and pictures.
#include "ais_sandbox/sandbox_state.h"
#include "backup/backup_state.h"
#include "common/clock.h"
#include "device_sync/sync_state.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_picture.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

// What the account commands work with; every referenced object outlives the dispatcher.
struct AccountServices {
  DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  backup::BackupState& backups;
  ais_sandbox::SandboxState& sandbox;
  device_sync::SyncState& sync;
  const KeyDerivation& derivation;  // Argon2idDerivation in the program
  PictureDialog& pictures;
  const common::Clock& clock;  // today's date for the birth-date check, read before the vault is locked
};

// local_account_create, local_account_unlock, local_account_lock, local_account_change_credentials,
// local_account_avatar_select, local_account_avatar_remove.
void register_account_commands(dispatch::Dispatcher& dispatcher, AccountServices& services);

}  // namespace tessaryn::vault
