#pragma once
// Where the program keeps its files: $XDG_DATA_HOME (default ~/.local/share)/<identifier>.
#include <filesystem>
#include <optional>
#include <string>

namespace tessaryn::platform {

// Nothing when neither an absolute XDG_DATA_HOME nor an absolute HOME is given; `why` then says so.
std::optional<std::filesystem::path> local_app_data(const char* xdg_data_home, const char* home, std::string* why);
std::optional<std::filesystem::path> local_app_data_from_environment(std::string* why);

}  // namespace tessaryn::platform
