#pragma once
// desktop-preferences.json: one compact object {"closeBehavior":"quit"|"minimize"|"tray"}.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/random.h"
#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "platform/file_write.h"

namespace tessaryn::lifecycle {

inline constexpr const char* kPreferencesFile = "desktop-preferences.json";
inline constexpr std::size_t kPreferencesReadCap = 2048;

// The strict format: the object with the one field, or an array holding just the value.
std::optional<CloseBehavior> parse_window_preferences(std::string_view text);

// Start-up reading: missing gives quit silently; unreadable or bad gives quit with its warning.
LifecyclePreferences read_window_preferences(const std::filesystem::path& data_dir);

// Replaces the file in one step: a temporary desktop-preferences-{uuid}.tmp, forced to disk, renamed, and
// the folder forced to disk. `steps` replaces the system's write steps (tests).
Result<void> save_window_preferences(const std::filesystem::path& data_dir, CloseBehavior behavior,
                                     common::RandomSource& random, platform::WriteSteps* steps = nullptr);
// The compact text of a behaviour; none for a value outside the three.
std::optional<std::string> preferences_text(CloseBehavior behavior);

}  // namespace tessaryn::lifecycle
