#pragma once
// The two window preferences of this installation: what the close button does (kept in
// desktop-preferences.json and in LifecycleState) and start at login (read from its entry every time).
//
// Lock order: the update releases the tray mutex before it takes the settings mutex; the snapshot
// takes the tray mutex while it holds the settings mutex.
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "platform/autostart.h"

namespace tessaryn::lifecycle {

struct LifecycleSettingsServices {
  LifecycleState& lifecycle;
  platform::Autostart& autostart;
  bool bank_test_edition;
};

struct SettingsInput {
  bool start_with_windows = false;
  CloseBehavior close_behavior = CloseBehavior::Quit;
};

// The `settings` argument: exactly {startWithWindows, closeBehavior}, or an array of the two values in
// that order. A refusal is the argument reader's own text, not a sentence for the user.
std::variant<SettingsInput, std::string> read_settings_input(const nlohmann::json& value);

// {startWithWindows, closeBehavior, startupAvailable, trayAvailable, warning}, in that order.
Result<nlohmann::ordered_json> lifecycle_settings_snapshot(LifecycleState& state, platform::Autostart& autostart);

// The start entry first, then the preferences file; a failed file write puts the entry back.
Result<nlohmann::ordered_json> update_lifecycle_settings(LifecycleSettingsServices& services,
                                                         const SettingsInput& input);

void register_lifecycle_settings_commands(dispatch::Dispatcher& dispatcher, LifecycleSettingsServices& services);

}  // namespace tessaryn::lifecycle
