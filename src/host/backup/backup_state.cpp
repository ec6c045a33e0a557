/*
 * Keeps at most one picked backup file in a lockable slot until it is used, cleared or expired. A
 * pick stores a selection, a restore takes a copy of its bytes and later consumes it, and a
 * background thread removes one that is left too long. The functions that reach the selection lock
 * the slot first, and a lock that cannot be had counts as a refusal or as nothing to do.
 */
#include "backup/backup_state.h"

#include <openssl/crypto.h>

#include "backup/backup_sentences.h"

namespace tessaryn::backup {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Tokens are compared without leaking how much of them matched.
bool same_token(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp needs equal lengths, so the size is tested first. Two empty tokens do not match.
  return a.size() == b.size() && !a.empty() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool expired(const BackupSelection& selection, std::chrono::steady_clock::time_point now) {
  // The deadline itself already counts as expired.
  return selection.deadline <= now;
}

}  // namespace

void clear_backup_selection(BackupState& backups) {
  if (!backups.slot) return;
  if (auto lock = backups.slot->lock()) (*lock)->reset();
}

// Replaces an earlier selection, whose token then stops working.
Result<void> store_backup_selection(BackupState& backups, BackupSelection selection) {
  auto lock = backups.slot ? backups.slot->lock() : std::nullopt;
  if (!lock) return refusal(sentences::kSelectionNotStored);
  **lock = std::move(selection);
  return {};
}

Result<SecureBytes> take_backup_selection(BackupState& backups, std::string_view token,
                                          std::string_view session_token, bool legacy,
                                          std::chrono::steady_clock::time_point now) {
  auto lock = backups.slot ? backups.slot->lock() : std::nullopt;
  if (!lock) return refusal(sentences::kSelectionUnavailable);
  auto& selection = **lock;
  // An expired selection is dropped on the spot, and the test below then refuses the request.
  if (selection && expired(*selection, now)) selection.reset();
  if (!selection || !same_token(selection->token, token) || !same_token(selection->session_token, session_token) ||
      selection->legacy != legacy)
    return refusal(sentences::kSelectionExpired);
  // Returns a copy, so the selection stays available until it is consumed.
  return SecureBytes(selection->bytes.span());
}

Result<void> consume_backup_selection(BackupState& backups, std::string_view token, std::string_view session_token,
                                      std::chrono::steady_clock::time_point now) {
  auto lock = backups.slot ? backups.slot->lock() : std::nullopt;
  if (!lock) return refusal(sentences::kSelectionUnavailable);
  auto& selection = **lock;
  // Everything is tested again because the slot was unlocked since the take.
  if (!selection || !same_token(selection->token, token) || !same_token(selection->session_token, session_token) ||
      expired(*selection, now))
    return refusal(sentences::kSelectionChanged);
  selection.reset();
  return {};
}

void drop_expired_selection(BackupSlot& slot, std::chrono::steady_clock::time_point now) {
  auto lock = slot.lock();
  // A failed lock is simply skipped; the expiry thread tries again after its next sleep.
  if (!lock) return;
  auto& selection = **lock;
  if (selection && expired(*selection, now)) selection.reset();
}

// The thread holds only a weak pointer while it sleeps, so it does not keep the slot alive. It
// ends at the first wake-up after the owners have let go, which means a join can wait for about
// one period. An expired selection can likewise linger that long before it is removed here.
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
