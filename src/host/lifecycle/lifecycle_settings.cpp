/*
 * Reads, reports and changes the two window preferences. For an update, read_settings_input parses
 * the argument, then update_lifecycle_settings checks the edition, takes an operation guard,
 * checks the tray and writes first the autostart entry and then the preferences file. The copy in
 * memory changes only after both have succeeded. The answer is a fresh snapshot, in the same form
 * as the settings command returns.
 */
#include "lifecycle/lifecycle_settings.h"

#include "dispatch/arguments.h"
#include "lifecycle/sentences.h"
#include "lifecycle/window_preferences.h"

namespace tessaryn::lifecycle {

namespace {

constexpr const char* kBankTestNoAutostart =
    "Automatisch opstarten is uitgeschakeld in de afzonderlijke banktestversie.";
constexpr const char* kTrayUnavailable = "Het systeemvak is niet beschikbaar. Kies Afsluiten of Minimaliseren.";
constexpr const char* kRestoreFailed =
    " Ook de vorige opstartkeuze kon niet worden hersteld; controleer beide instellingen opnieuw.";

constexpr const char* kArgumentPrefix = "invalid args `settings` for command `desktop_lifecycle_update`: ";

std::string describe(const nlohmann::json& v) { return dispatch::describe_value(v); }

// Adds the prefix that names the argument and the command, so callers phrase only the reason.
std::string refused(const std::string& reason) { return kArgumentPrefix + reason; }

// Returns the refusal text, or nullopt on success, and fills the field only on success. Nothing is
// converted: 1 or "true" is refused.
std::optional<std::string> take_start(const nlohmann::json& v, SettingsInput& into) {
  if (!v.is_boolean()) return refused("invalid type: " + describe(v) + ", expected a boolean");
  into.start_with_windows = v.get<bool>();
  return std::nullopt;
}

// Tells a wrong type from an unknown word: 3 is an invalid type, "lock" an unknown variant.
std::optional<std::string> take_behavior(const nlohmann::json& v, SettingsInput& into) {
  if (!v.is_string()) return refused("invalid type: " + describe(v) + ", expected a string");
  auto behavior = close_behavior_from_text(v.get<std::string>());
  if (!behavior)
    return refused("unknown variant `" + dispatch::echoed(v.get<std::string>()) +
                   "`, expected one of `quit`, `minimize`, `tray`");
  into.close_behavior = *behavior;
  return std::nullopt;
}

}  // namespace

std::variant<SettingsInput, std::string> read_settings_input(const nlohmann::json& value) {
  SettingsInput input;
  if (value.is_array()) {
    // Must come before the elements are indexed, since value[1] is valid only when there are two.
    if (value.size() != 2)
      return refused("invalid length " + std::to_string(value.size()) + ", expected struct SettingsInput with 2 elements");
    if (auto why = take_start(value[0], input)) return *why;
    if (auto why = take_behavior(value[1], input)) return *why;
    return input;
  }
  if (!value.is_object()) return refused("invalid type: " + describe(value) + ", expected struct SettingsInput");
  // The page's JSON reader has already kept one value per key, so a repeated field cannot reach here.
  bool start = false, behavior = false;
  // nlohmann::json keeps its keys sorted, so closeBehavior is examined before startWithWindows
  // whatever order the page sent. The first bad entry decides the refusal.
  for (const auto& [key, v] : value.items()) {
    if (key == "startWithWindows") {
      if (auto why = take_start(v, input)) return *why;
      start = true;
    } else if (key == "closeBehavior") {
      if (auto why = take_behavior(v, input)) return *why;
      behavior = true;
    } else {
      return refused("unknown field `" + dispatch::echoed(key) + "`, expected `startWithWindows` or `closeBehavior`");
    }
  }
  // SettingsInput has defaults, so without the two flags a missing field would pass as false or
  // Quit.
  if (!start) return refused("missing field `startWithWindows`");
  if (!behavior) return refused("missing field `closeBehavior`");
  return input;
}

Result<nlohmann::ordered_json> lifecycle_settings_snapshot(LifecycleState& state, platform::Autostart& autostart) {
  auto settings = state.settings.lock();
  if (!settings) return user_error(sentences::kBusy);
  // A failed read does not end the snapshot: startWithWindows and startupAvailable both become
  // false, and the second tells the page that the first is not a real "off".
  auto enabled = platform::autostart_enabled(autostart);
  const CloseBehavior behavior = (*settings)->close_behavior;
  const std::optional<std::string> load_warning = (*settings)->load_warning;
  bool tray = false;
  {
    auto lock = state.tray_available.lock();
    if (!lock) return user_error(sentences::kBusy);
    tray = **lock;
  }
  nlohmann::ordered_json out;
  out["startWithWindows"] = enabled.ok() && enabled.value();
  out["closeBehavior"] = std::string(to_text(behavior));
  out["startupAvailable"] = enabled.ok();
  out["trayAvailable"] = tray;
  // There is room for one warning, and the one from loading the preferences goes before the
  // autostart error.
  if (load_warning) out["warning"] = *load_warning;
  else if (!enabled) out["warning"] = enabled.error().message;
  else out["warning"] = nullptr;
  return out;
}

Result<nlohmann::ordered_json> update_lifecycle_settings(LifecycleSettingsServices& s, const SettingsInput& input) {
  // Only switching autostart on is refused; an update that leaves it off goes on.
  if (s.bank_test_edition && input.start_with_windows) return user_error(kBankTestNoAutostart);
  // Lives until the function returns. Meanwhile open_close_request refuses, and the guard itself
  // is refused while a close is pending.
  auto guard = begin_operation(s.lifecycle, /*allowed_during_close=*/false);
  if (!guard) return guard.error();
  // The other behaviours work without a tray, so they skip this test.
  if (input.close_behavior == CloseBehavior::Tray) {
    auto tray = s.lifecycle.tray_available.lock();
    if (!tray) return user_error(sentences::kBusy);
    if (!**tray) return user_error(kTrayUnavailable);
  }
  {
    // Held until the change is settled, so a close reads either the old or the new behaviour.
    auto settings = s.lifecycle.settings.lock();
    if (!settings) return user_error(sentences::kBusy);
    // The present state is needed twice: to skip a needless write, and to restore it when the file
    // cannot be saved.
    auto current = platform::autostart_enabled(s.autostart);
    if (!current) return current.error();
    const bool switched = input.start_with_windows != current.value();
    if (switched) {
      if (auto set = platform::set_autostart(s.autostart, input.start_with_windows); !set) return set.error();
    }
    auto saved = save_window_preferences(s.lifecycle.data_directory, input.close_behavior, s.lifecycle.random);
    if (!saved) {
      std::string sentence = saved.error().message;
      // Example: autostart was off, the update switched it on and saving failed, so it is set to
      // off again. If that fails too, the extra sentence says so. Without a switch there is
      // nothing to undo.
      if (switched && !platform::set_autostart(s.autostart, current.value())) sentence += kRestoreFailed;
      return user_error(std::move(sentence));
    }
    (*settings)->close_behavior = input.close_behavior;
    (*settings)->load_warning.reset();
  }
  // The snapshot locks the settings itself, which is why the block above ends that lock first.
  return lifecycle_settings_snapshot(s.lifecycle, s.autostart);
}

void register_lifecycle_settings_commands(dispatch::Dispatcher& d, LifecycleSettingsServices& s) {
  using dispatch::CommandAnswer;
  using dispatch::CommandCall;
  d.register_body("desktop_lifecycle_settings", [&s](const CommandCall&) {
    auto snapshot = lifecycle_settings_snapshot(s.lifecycle, s.autostart);
    if (!snapshot) return CommandAnswer::failure(snapshot.error().message);
    return CommandAnswer::success(std::move(snapshot.value()));
  });
  d.register_body("desktop_lifecycle_update", [&s](const CommandCall& call) {
    auto input = read_settings_input(call.args.json("settings"));
    // A string in the variant is the refusal, so nothing has been changed yet.
    if (auto* why = std::get_if<std::string>(&input)) return CommandAnswer::failure(*why);
    auto answer = update_lifecycle_settings(s, std::get<SettingsInput>(input));
    if (!answer) return CommandAnswer::failure(answer.error().message);
    return CommandAnswer::success(std::move(answer.value()));
  });
}

}  // namespace tessaryn::lifecycle
