#include "lifecycle/window_preferences.h"

#include "common/json_unique.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <nlohmann/json.hpp>

#include "common/uuid.h"
#include "lifecycle/sentences.h"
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
  if (doc.is_object() && doc.size() == 1 && doc.contains("closeBehavior")) value = &doc["closeBehavior"];
  if (doc.is_array() && doc.size() == 1) value = &doc[0];
  if (!value || !value->is_string()) return std::nullopt;
  return close_behavior_from_text(value->get<std::string>());
}

LifecyclePreferences read_window_preferences(const std::filesystem::path& data_dir) {
  const auto file = data_dir / kPreferencesFile;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    return {CloseBehavior::Quit, sentences::kPreferencesUnreadable};
  }
  std::string text;
  char buffer[1024];
  bool failed = false;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kPreferencesReadCap) break;
  }
  ::close(fd);
  if (failed || text.size() > kPreferencesReadCap) return {CloseBehavior::Quit, sentences::kPreferencesUnreadable};
  auto behavior = parse_window_preferences(text);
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
                                     common::RandomSource& random) {
  const auto tmp = data_dir / ("desktop-preferences-" + common::new_uuid_v4(random) + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return user_error(kCreateFailed);
  const auto serialised = preferences_text(behavior);
  if (!serialised) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return user_error(kInvalid);
  }
  const std::string& text = *serialised;
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  bool ok = !platform::write_all(fd, bytes) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return user_error(kWriteFailed);
  }
  if (::rename(tmp.c_str(), (data_dir / kPreferencesFile).c_str()) != 0) {
    ::unlink(tmp.c_str());
    return user_error(kRenameFailed);
  }
  platform::sync_directory(data_dir);  // the rename itself must survive a power loss too
  return {};
}

}  // namespace tessaryn::lifecycle
