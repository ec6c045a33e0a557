#pragma once
// The one shared state of the accounts: the service address, the data directory, the instance lock and
// one mutex over the open session, the installation identity and the database connection.
//
// Lock order, fixed for the whole program:
//   operation guard (taken and released around the DesktopState lock, never inside it)
//   -> DesktopState's vault mutex
//   -> BackupState's slot (may be taken while the vault is held, never the other way round).
// SandboxState's and SyncState's slots are taken only after the vault mutex has been released.
// The vault mutex is not recursive: a function that takes it is never called with it held.
#include <filesystem>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/guarded.h"
#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "common/sqlite.h"
#include "platform/files.h"
#include "platform/user_protection.h"
#include "vault/account_summary.h"
#include "vault/installation_identity.h"
#include "vault/session.h"

namespace tessaryn::vault {

// What every stored value passes through. The referenced objects outlive the state.
struct VaultServices {
  common::RandomSource& random;
  const common::Clock& clock;
  const platform::UserProtection& protection;
};

struct VaultState {
  std::optional<Session> session;
  Device identity;
  common::sqlite::Connection connection;
  VaultServices services;
};

class DesktopState {
 public:
  DesktopState(std::string service_base_address, std::filesystem::path data_dir, platform::UniqueFd lock_file,
               VaultState vault_state)
      : service_base(std::move(service_base_address)),
        data_directory(std::move(data_dir)),
        instance_lock(std::move(lock_file)),
        vault(std::move(vault_state)) {}
  DesktopState(const DesktopState&) = delete;
  DesktopState& operator=(const DesktopState&) = delete;

  const std::string service_base;
  const std::filesystem::path data_directory;
  const platform::UniqueFd instance_lock;  // held for the life of the process
  Guarded<VaultState> vault;
};

using VaultLock = Guarded<VaultState>::Lock;

// The vault until the returned lock goes; "De lokale opslag is niet beschikbaar." once an earlier holder
// failed while holding it.
Result<VaultLock> lock_desktop_state(DesktopState& state);

// Installs a new session with a fresh token; a session already open is ended first.
Session& open_session(VaultState& vault, AccountSummary scope, SecureBytes data_key);
// Drops the session with its attachments; its data key is wiped.
void end_session(VaultState& vault);

}  // namespace tessaryn::vault
