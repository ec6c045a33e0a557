#pragma once
// The one backup file the user picked, waiting to be decrypted; dropped after five minutes.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/guarded.h"
#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::backup {

struct BackupSelection {
  std::string token;          // 43 characters, URL-safe base64 of 32 random bytes
  std::string session_token;  // the session that picked the file
  SecureBytes bytes;          // wiped when the selection is dropped
  std::chrono::steady_clock::time_point deadline;
  bool legacy = false;
};

using BackupSlot = Guarded<std::optional<BackupSelection>>;

struct BackupState {
  std::shared_ptr<BackupSlot> slot = std::make_shared<BackupSlot>();
};

inline constexpr std::chrono::seconds kSelectionLifetime{300};

// Drops the selection, if any; an unusable slot is left alone.
void clear_backup_selection(BackupState& backups);

// Puts the selection in place of any other; "De back-upselectie kon niet worden bewaard." when the slot is
// unusable. Callers may hold the DesktopState lock.
Result<void> store_backup_selection(BackupState& backups, BackupSelection selection);

// A copy of the selected bytes when token, session token and kind match and the deadline has not passed;
// the selection stays. An expired selection is dropped.
Result<SecureBytes> take_backup_selection(BackupState& backups, std::string_view token,
                                          std::string_view session_token, bool legacy,
                                          std::chrono::steady_clock::time_point now);

// Removes the selection when token and session token match and the deadline has not passed (the kind
// is not compared).
Result<void> consume_backup_selection(BackupState& backups, std::string_view token, std::string_view session_token,
                                      std::chrono::steady_clock::time_point now);

// Drops an expired selection; an unusable slot is left alone.
void drop_expired_selection(BackupSlot& slot, std::chrono::steady_clock::time_point now);

// Wakes once a second and drops an expired selection; ends once the slot is gone.
// Throws std::system_error when the thread cannot be started.
std::thread start_backup_expiry_thread(std::weak_ptr<BackupSlot> slot,
                                       std::chrono::milliseconds period = std::chrono::seconds(1));

}  // namespace tessaryn::backup
