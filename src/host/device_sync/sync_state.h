#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/secure_bytes.h"

struct evp_pkey_st;

namespace tessaryn::device_sync {

// An ephemeral P-256 private key; freed (and so wiped by OpenSSL) with its holder.
struct PrivateKeyFree {
  void operator()(evp_pkey_st* key) const;
};
using PrivateKey = std::unique_ptr<evp_pkey_st, PrivateKeyFree>;

struct PairingSession {
  std::string account_id;
  std::string public_key;
  std::string channel_id;
  std::optional<std::string> request_id;
  std::optional<std::string> check_code;
  std::uint64_t expires_at = 0;
  PrivateKey private_key;  // taken out once, for the one derivation
  std::optional<SecureBytes> pair_key;
};

struct SyncReview {
  std::string account_id;
  std::string review_id;
  std::string local_hash;
  std::string remote_contents;
  std::uint64_t server_revision = 0;
  bool conflict = false;
};

// Shared by every device_sync call: one exchange at a time, one open pairing, one open review.
struct SyncState {
  std::atomic<bool> busy{false};
  Guarded<std::optional<PairingSession>> pairing;
  Guarded<std::optional<SyncReview>> review;
};

// Empties both slots; a slot whose lock is unusable is skipped. Never touches `busy`.
inline void reset_sync_session_state(SyncState& state) {
  if (auto p = state.pairing.lock()) (*p)->reset();
  if (auto r = state.review.lock()) (*r)->reset();
}

}  // namespace tessaryn::device_sync
