#pragma once
// The page's backup commands: export a sealed backup, pick a backup file, open it with its password or
// take an old unencrypted one after confirmation, and cancel the pick. Nothing here writes to the database.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backup/backup_files.h"
#include "backup/backup_state.h"
#include "platform/file_write.h"
#include "common/random.h"
#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::backup {

// The native dialogs, modal; the shell implements them, tests script them. Nothing when cancelled.
// Titles and filter names are in backup_sentences.h; the extensions in backup_rules.h.
class BackupDialogs {
 public:
  virtual ~BackupDialogs() = default;
  // Titled kSaveDialogTitle, one filter kEncryptedFilterName (*.tessaryn), proposing `suggested_name`.
  virtual std::optional<std::filesystem::path> save_backup(const std::string& suggested_name) = 0;
  // Titled kOpenDialogTitle, filters kEncryptedFilterName (*.tessaryn) and kLegacyFilterName (*.json).
  virtual std::optional<std::filesystem::path> open_backup() = 0;
};

// What the backup commands work with; every referenced object outlives the dispatcher.
struct BackupServices {
  vault::DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  BackupState& backups;
  const vault::KeyDerivation& derivation;  // Argon2idDerivation in the program
  common::RandomSource& random;
  BackupDialogs& dialogs;
  platform::WriteSteps& writer;  // the system's in the program; tests fail part-way
  lifecycle::MonotonicClock clock = [] { return std::chrono::steady_clock::now(); };  // selection deadlines
};

// The saved file's full path, or null when the dialog was cancelled.
Result<nlohmann::ordered_json> desktop_export(BackupServices& services, std::string_view session_token,
                                              std::string_view contents, std::string_view suggested_name,
                                              std::string_view backup_password);
// {token, kind, fileName}, or null when the dialog was cancelled.
Result<nlohmann::ordered_json> desktop_backup_pick(BackupServices& services, std::string_view session_token);
// The ledger text of the selected encrypted backup.
Result<nlohmann::ordered_json> desktop_backup_decrypt(BackupServices& services, std::string_view session_token,
                                                      std::string_view token, std::string_view backup_password);
// The ledger text of the selected old JSON backup.
Result<nlohmann::ordered_json> desktop_backup_legacy(BackupServices& services, std::string_view session_token,
                                                     std::string_view token, bool confirm_legacy);
// Null; the selection is gone.
Result<nlohmann::ordered_json> desktop_backup_cancel(BackupServices& services, std::string_view session_token);

// desktop_export, desktop_backup_pick, desktop_backup_decrypt, desktop_backup_legacy, desktop_backup_cancel.
void register_backup_commands(dispatch::Dispatcher& dispatcher, BackupServices& services);

}  // namespace tessaryn::backup
