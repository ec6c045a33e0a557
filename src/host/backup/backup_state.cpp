#include "backup/backup_state.h"

namespace tessaryn::backup {

void drop_expired_selection(BackupSlot& slot, std::chrono::steady_clock::time_point now) {
  auto lock = slot.lock();
  if (!lock) return;
  auto& selection = **lock;
  if (selection && selection->deadline <= now) selection.reset();
}

std::thread start_backup_expiry_thread(std::weak_ptr<BackupSlot> weak, std::chrono::milliseconds period) {
  return std::thread([weak = std::move(weak), period] {
    for (;;) {
      std::this_thread::sleep_for(period);
      auto slot = weak.lock();
      if (!slot) return;
      drop_expired_selection(*slot, std::chrono::steady_clock::now());
    }
  });
}

}  // namespace tessaryn::backup
