#pragma once
// The connection record `__device_sync_v1` of an administration, its archive copies, and the three ways
// the rest of synchronisation reads and writes it. Every function takes and releases the desktop lock
// itself unless it is handed the locked vault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "vault/desktop_state.h"
#include "vault/session.h"

namespace tessaryn::device_sync {

inline constexpr std::string_view kConfigKey = "__device_sync_v1";
inline constexpr std::string_view kArchivePrefix = "__sync_archive_";

struct Config {
  std::string channel_id;
  std::string key;
  std::string baseline_hash;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> last_sync_at;
  std::string role;
  bool stopped = false;
  bool automatic = true;

  bool is_owner() const { return role == "owner"; }
};

// Nothing when the text breaks a reading rule (duplicate keys included).
std::optional<Config> parse_config(std::string_view text);
// Compact, the eight keys always in their declared order.
std::string serialize_config(const Config& config);

// With the vault locked and the session checked: nothing when there is no record.
Result<std::optional<Config>> load_sync_config(vault::VaultState& vault, const vault::Session& session);
// Locks, checks the parent session, loads; no record gives "Koppel deze administratie eerst ...".
Result<Config> load_linked_sync_config(vault::DesktopState& state, std::string_view token);
// Locks, checks the parent session, writes.
Result<void> save_sync_config(vault::DesktopState& state, std::string_view token, const Config& config);

}  // namespace tessaryn::device_sync
