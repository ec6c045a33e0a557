/*
 * Chooses the base folder for program data: XDG_DATA_HOME first, then .local/share under HOME.
 */
#include "platform/known_folders.h"

#include <cstdlib>

namespace tessaryn::platform {

std::optional<std::filesystem::path> local_app_data(const char* xdg_data_home, const char* home, std::string* why) {
  // An empty or relative value is passed over as if unset, so the result never depends on the
  // working directory. HOME=/home/a gives /home/a/.local/share.
  if (xdg_data_home && xdg_data_home[0] == '/') return std::filesystem::path(xdg_data_home);
  if (home && home[0] == '/') return std::filesystem::path(home) / ".local" / "share";
  if (why) *why = "De map voor lokale programmagegevens kon niet worden bepaald (HOME ontbreekt).";
  return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_from_environment(std::string* why) {
  return local_app_data(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), why);
}

}  // namespace tessaryn::platform
