#pragma once
// Safety copies: a sealed package of an administration written to `sync-recovery` before anything could
// replace it, and the connection record (current or archived) whose key opens a copy.
#include <string_view>

#include "common/random.h"
#include "common/result.h"
#include "device_sync/sync_config.h"
#include "platform/file_write.h"
#include "vault/desktop_state.h"

namespace tessaryn::device_sync {

inline constexpr std::string_view kRecoveryFolder = "sync-recovery";
inline constexpr std::string_view kRecoveryExtension = ".tessaryn-sync";

// Writes the copy as a new file, forced to the disk together with its folder; `steps` replaces the
// system's write steps (tests).
Result<void> make_safety_copy(vault::DesktopState& state, std::string_view token, common::RandomSource& random,
                              const Config& config, std::string_view snapshot,
                              platform::WriteSteps* steps = nullptr);
Result<Config> config_for_channel(vault::DesktopState& state, std::string_view token, const Config& current,
                                  std::string_view channel_id);

}  // namespace tessaryn::device_sync
