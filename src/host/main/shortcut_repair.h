#pragma once
// Re-points the program's own launchers (Tessaryn.desktop on the desktop and in the applications menu)
// at the running program file, its folder and the icon Tessaryn.png beside it. Launchers of other
// programs are never changed, and nothing is reported: a failure only skips a launcher.
#include <filesystem>
#include <optional>
#include <vector>

namespace tessaryn::main {

inline constexpr const char* kShortcutIconFile = "Tessaryn.png";

struct ShortcutPlaces {
  std::filesystem::path program_file;
  std::optional<std::filesystem::path> desktop_dir;       // xdg-user-dir DESKTOP, else ~/Desktop
  std::optional<std::filesystem::path> applications_dir;  // $XDG_DATA_HOME/applications, else ~/.local/share/applications
};

// The desktop and menu folders of this user: nothing for a folder that cannot be found.
ShortcutPlaces shortcut_places(std::filesystem::path program_file, const char* home, const char* xdg_data_home);
// The launchers looked at, in order.
std::vector<std::filesystem::path> shortcut_candidates(const ShortcutPlaces& places);
// The repair itself, for the given places.
void repair_shortcuts(const ShortcutPlaces& places);

// Repairs the program's launchers once, off the main thread; failures are ignored.
void repair_shortcut_icons();

// Starts the one-shot thread `tessaryn-icons`; false when it could not be started.
bool start_shortcut_repair_thread();

}  // namespace tessaryn::main
