/*
 * Converts the window's close behaviour to and from a small JSON file in the data directory.
 * Reading never fails outright: each problem falls back to quit, with a warning unless the file is
 * simply missing. Saving builds the text first, so a value outside the enum is refused before the
 * disk is touched, and then maps the stage at which the replacement failed to a sentence for the
 * user.
 */
#include "lifecycle/window_preferences.h"

#include "common/json_unique.h"

#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "common/uuid.h"
#include "lifecycle/sentences.h"
#include "platform/file_write.h"
#include "platform/files.h"

namespace tessaryn::lifecycle {

namespace {
constexpr const char* kCreateFailed = "Je venstervoorkeur kon niet worden bewaard.";
constexpr const char* kInvalid = "De venstervoorkeur is ongeldig.";
constexpr const char* kWriteFailed = "Je venstervoorkeur kon niet veilig worden bewaard.";
constexpr const char* kRenameFailed = "Je venstervoorkeur kon niet worden vervangen.";
}  // namespace

std::optional<CloseBehavior> parse_window_preferences(std::string_view text) {
  const auto parsed = common::parse_json_unique_keys(text);
  if (!parsed) return std::nullopt;
  const nlohmann::json& doc = *parsed;
  const nlohmann::json* value = nullptr;
  // The size check makes an extra field fatal: {"closeBehavior":"tray","x":1} leaves `value` null
  // and is refused. `value` points into `parsed`, so it may not outlive this function.
  if (doc.is_object() && doc.size() == 1 && doc.contains("closeBehavior")) value = &doc["closeBehavior"];
  // The bare form ["tray"] is accepted as well, while an empty array or one with two entries is
  // not.
  if (doc.is_array() && doc.size() == 1) value = &doc[0];
  if (!value || !value->is_string()) return std::nullopt;
  return close_behavior_from_text(value->get<std::string>());
}

LifecyclePreferences read_window_preferences(const std::filesystem::path& data_dir) {
  SecureBytes bytes;
  // A pipe or a link in the file's place is refused without blocking the start.
  if (const auto ec = platform::read_private_file(data_dir / kPreferencesFile, kPreferencesReadCap, bytes)) {
    // No file is the normal state before the first save, so it carries no warning, unlike other
    // read errors.
    if (ec == std::errc::no_such_file_or_directory) return {};
    return {CloseBehavior::Quit, sentences::kPreferencesUnreadable};
  }
  auto behavior = parse_window_preferences(bytes.view());
  if (!behavior) return {CloseBehavior::Quit, sentences::kPreferencesInvalid};
  return {*behavior, std::nullopt};
}

std::optional<std::string> preferences_text(CloseBehavior behavior) {
  switch (behavior) {
    case CloseBehavior::Quit:
    case CloseBehavior::Minimize:
    case CloseBehavior::Tray:
      return std::string("{\"closeBehavior\":\"") + std::string(to_text(behavior)) + "\"}";
  }
  return std::nullopt;  // not one of the three words: nothing is written in its place
}

Result<void> save_window_preferences(const std::filesystem::path& data_dir, CloseBehavior behavior,
                                     common::RandomSource& random, platform::WriteSteps* steps) {
  const auto text = preferences_text(behavior);
  if (!text) return user_error(kInvalid);
  // A fresh UUID in the temporary name keeps two saves from writing to the same temporary file.
  const auto failed = platform::replace_file(
      data_dir / kPreferencesFile, platform::bytes_of(*text),
      {.temporary_name = "desktop-preferences-" + common::new_uuid_v4(random) + ".tmp", .steps = steps});
  if (!failed) return {};
  switch (failed->stage) {
    case platform::WriteStage::create: return user_error(kCreateFailed);
    case platform::WriteStage::write: return user_error(kWriteFailed);
    // Leaves the switch for the shared return below, so each failure ends in an error even if the
    // stage matches no case.
    case platform::WriteStage::replace: break;
  }
  return user_error(kRenameFailed);
}

}  // namespace tessaryn::lifecycle
