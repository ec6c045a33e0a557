#pragma once
// The one backup file the user picked, waiting to be decrypted; dropped after five minutes.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/guarded.h"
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

// Drops an expired selection; an unusable slot is left alone.
void drop_expired_selection(BackupSlot& slot, std::chrono::steady_clock::time_point now);

// Wakes once a second and drops an expired selection; ends once the slot is gone.
// Throws std::system_error when the thread cannot be started.
std::thread start_backup_expiry_thread(std::weak_ptr<BackupSlot> slot,
                                       std::chrono::milliseconds period = std::chrono::seconds(1));

}  // namespace tessaryn::backup
