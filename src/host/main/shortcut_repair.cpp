/*
 * Finds launcher files in the user's desktop and applications folders and rewrites those that
 * already start this program. Control runs from the environment to the possible places, then to a
 * fixed list of candidate files, and each candidate is checked and repaired on its own. Both entry
 * points share this path: one works on the calling thread, the other on a detached thread.
 * Comparisons use resolved paths, so a launcher that reaches the program through a link is
 * recognised too.
 */
#include "main/shortcut_repair.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "platform/autostart.h"
#include "platform/file_write.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/stack_thread.h"

namespace tessaryn::main {

namespace fs = std::filesystem;
namespace entry = platform::desktop_entry;

namespace {

constexpr const char* kLauncherName = "Tessaryn.desktop";
// A launcher is a few hundred bytes; a larger file is not one of ours.
constexpr std::size_t kLauncherReadCap = 65536;

std::optional<std::string> final_path(const fs::path& path) { return platform::resolved_path(path); }

// What `xdg-user-dir DESKTOP` prints; nothing when it cannot run or prints no absolute folder.
std::optional<fs::path> xdg_desktop_folder() {
  auto out = platform::run_process_output({"xdg-user-dir", {"DESKTOP"}, /*search_path=*/true}, 8192);
  if (!out) return std::nullopt;
  while (!out->empty() && (out->back() == '\n' || out->back() == '\r')) out->pop_back();
  // Trailing line ends are already gone, so a newline still present means several lines, which is
  // no usable folder. "/home/u/Desktop" followed by a newline passes as /home/u/Desktop, while
  // empty or relative output is refused.
  if (out->empty() || out->front() != '/' || out->find('\n') != std::string::npos) return std::nullopt;
  return fs::path(*out);
}

std::optional<std::string> read_launcher(const fs::path& file) {
  SecureBytes text;
  // A pipe or a link under the launcher's name is refused without blocking.
  if (platform::read_private_file(file, kLauncherReadCap, text)) return std::nullopt;
  return std::string(text.view());
}

// Each check returns without writing, so a launcher is replaced only when it is a regular,
// writable file that provably starts this program and is out of date.
void repair_launcher(const fs::path& file, const std::string& program, const std::string& icon) {
  // A link is left as it is: rewriting it would put a copy in its place.
  const auto st = platform::file_status(file, /*follow_links=*/false);
  if (!st || st->kind != platform::FileKind::regular) return;
  // Has to be asked explicitly: a replacement by rename needs write access to the folder, not to
  // the file, so the file's read-only mode would not prevent it.
  if (!st->owner_writable) return;  // read-only: the user keeps it as it is
  auto text = read_launcher(file);
  if (!text) return;
  auto raw_exec = entry::find_value(*text, "Exec");
  if (!raw_exec) return;
  // Two layers are undone from the outside in: first the string escapes of the desktop file, then
  // the quoting of the command line. The rewrite below applies them in reverse, quoting the
  // program first and escaping the whole value last.
  auto exec = entry::split_exec(entry::unescape_string(*raw_exec));
  // A bare name such as "tessaryn" would be looked up through the search path, so it does not say
  // which file it starts, and the launcher is left alone.
  if (!exec || exec->program.empty() || exec->program.front() != '/') return;
  // If /opt/current links to /opt/v2, a launcher for /opt/current/tessaryn resolves to
  // /opt/v2/tessaryn and counts as ours when that is the running file.
  auto target = final_path(exec->program);
  if (!target || *target != program) return;  // it starts something else
  auto raw_icon = entry::find_value(*text, "Icon");
  // Here the unresolved text is compared, so the linked path from such a launcher is still
  // rewritten to the real one. When program and icon both match, nothing is written, which makes
  // repeated runs harmless to the file.
  if (exec->program == program && raw_icon && entry::unescape_string(*raw_icon) == icon) return;
  const std::string folder = fs::path(program).parent_path().string();
  // `rest` is appended without a separator, so it must bring its own leading space. This keeps the
  // launcher's arguments after the new program path.
  const std::string updated = entry::with_values(
      *text, {{"Exec", entry::escape_string(entry::quote_exec_argument(program) + exec->rest)},
              {"Path", entry::escape_string(folder)},
              {"Icon", entry::escape_string(icon)}});
  (void)platform::replace_file(file, platform::bytes_of(updated), {.permissions = st->permissions});
}

}  // namespace

// Both strings may be null. Only absolute values count: with XDG_DATA_HOME set to "data" and HOME
// to /home/u, the menu folder is /home/u/.local/share/applications.
ShortcutPlaces shortcut_places(fs::path program_file, const char* home, const char* xdg_data_home) {
  ShortcutPlaces places{std::move(program_file), std::nullopt, std::nullopt};
  const bool has_home = home && home[0] == '/';
  places.desktop_dir = xdg_desktop_folder();
  if (!places.desktop_dir && has_home) places.desktop_dir = fs::path(home) / "Desktop";
  if (xdg_data_home && xdg_data_home[0] == '/') places.applications_dir = fs::path(xdg_data_home) / "applications";
  else if (has_home) places.applications_dir = fs::path(home) / ".local" / "share" / "applications";
  return places;
}

// Gives at most three paths and does not check that they exist; repair_launcher skips a missing
// file.
std::vector<fs::path> shortcut_candidates(const ShortcutPlaces& places) {
  std::vector<fs::path> out;
  if (places.desktop_dir) out.push_back(*places.desktop_dir / kLauncherName);
  if (places.applications_dir) {
    out.push_back(*places.applications_dir / kLauncherName);
    out.push_back(*places.applications_dir / "Tessaryn" / kLauncherName);
  }
  return out;
}

void repair_shortcuts(const ShortcutPlaces& places) {
  const auto program = final_path(places.program_file);
  if (!program || !places.program_file.has_parent_path()) return;
  const fs::path icon_file = places.program_file.parent_path() / kShortcutIconFile;
  const auto icon_status = platform::file_status(icon_file, /*follow_links=*/true);
  if (!icon_status || icon_status->kind != platform::FileKind::regular) return;  // without the icon, touch nothing
  // The icon itself may be a link, unlike a launcher. If its path cannot be resolved, the path as
  // given is used instead.
  const std::string icon = final_path(icon_file).value_or(icon_file.string());
  for (const auto& candidate : shortcut_candidates(places)) repair_launcher(candidate, *program, icon);
}

namespace {

// Copies the value, because the pointer from getenv can become invalid when the environment
// changes. An unset variable stays distinct from an empty one.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// The C strings passed on belong to the two parameters and stay valid for the whole call.
void repair_with(const std::optional<std::string>& home, const std::optional<std::string>& xdg_data_home) {
  const auto program = platform::running_program_path();
  if (!program) return;
  repair_shortcuts(shortcut_places(*program, home ? home->c_str() : nullptr,
                                   xdg_data_home ? xdg_data_home->c_str() : nullptr));
}

}  // namespace

void repair_shortcut_icons() { repair_with(environment_text("HOME"), environment_text("XDG_DATA_HOME")); }

bool start_shortcut_repair_thread() {
  try {
    // The environment is read here, on the main thread, not beside it.
    std::thread([home = environment_text("HOME"), data = environment_text("XDG_DATA_HOME")] {
      platform::name_this_thread("tessaryn-icons");
      // Works on the strings the closure owns, so it does not depend on the starting function,
      // which may have returned by now.
      repair_with(home, data);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // std::thread throws this when the system cannot create a thread. It becomes false, so the
    // start of the program can go on without the repair.
    return false;
  }
}

}  // namespace tessaryn::main
