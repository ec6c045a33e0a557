#include "main/shortcut_repair.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "platform/autostart.h"

extern char** environ;

namespace tessaryn::main {

namespace fs = std::filesystem;
namespace entry = platform::desktop_entry;

namespace {

constexpr const char* kLauncherName = "Tessaryn.desktop";
// A launcher is a few hundred bytes; a larger file is not one of ours.
constexpr std::size_t kLauncherReadCap = 65536;

std::optional<std::string> final_path(const fs::path& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string out(real);
  std::free(real);
  return out;
}

// What `xdg-user-dir DESKTOP` prints; nothing when it cannot run or prints no absolute folder.
std::optional<fs::path> xdg_desktop_folder() {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char program[] = "xdg-user-dir";
  char which[] = "DESKTOP";
  char* argv[] = {program, which, nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  std::string out;
  if (spawned == 0) {
    char buffer[1024];
    for (;;) {
      const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (out.size() < 8192) out.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(pipe_fds[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || out.front() != '/' || out.find('\n') != std::string::npos) return std::nullopt;
  return fs::path(out);
}

std::optional<std::string> read_launcher(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kLauncherReadCap) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  if (failed) return std::nullopt;
  return text;
}

void repair_launcher(const fs::path& file, const std::string& program, const std::string& icon) {
  struct stat st {};
  // A link is left as it is: rewriting it would put a copy in its place.
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if ((st.st_mode & S_IWUSR) == 0) return;  // read-only: the user keeps it as it is
  auto text = read_launcher(file);
  if (!text) return;
  auto raw_exec = entry::find_value(*text, "Exec");
  if (!raw_exec) return;
  auto exec = entry::split_exec(entry::unescape_string(*raw_exec));
  if (!exec || exec->program.empty() || exec->program.front() != '/') return;
  auto target = final_path(exec->program);
  if (!target || *target != program) return;  // it starts something else
  auto raw_icon = entry::find_value(*text, "Icon");
  if (exec->program == program && raw_icon && entry::unescape_string(*raw_icon) == icon) return;
  const std::string folder = fs::path(program).parent_path().string();
  const std::string updated = entry::with_values(
      *text, {{"Exec", entry::escape_string(entry::quote_exec_argument(program) + exec->rest)},
              {"Path", entry::escape_string(folder)},
              {"Icon", entry::escape_string(icon)}});
  (void)entry::replace_file(file, updated, st.st_mode & 07777);
}

}  // namespace

ShortcutPlaces shortcut_places(fs::path program_file, const char* home, const char* xdg_data_home) {
  ShortcutPlaces places{std::move(program_file), std::nullopt, std::nullopt};
  const bool has_home = home && home[0] == '/';
  places.desktop_dir = xdg_desktop_folder();
  if (!places.desktop_dir && has_home) places.desktop_dir = fs::path(home) / "Desktop";
  if (xdg_data_home && xdg_data_home[0] == '/') places.applications_dir = fs::path(xdg_data_home) / "applications";
  else if (has_home) places.applications_dir = fs::path(home) / ".local" / "share" / "applications";
  return places;
}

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
  struct stat st {};
  if (::stat(icon_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;  // without the icon, touch nothing
  const std::string icon = final_path(icon_file).value_or(icon_file.string());
  for (const auto& candidate : shortcut_candidates(places)) repair_launcher(candidate, *program, icon);
}

namespace {

std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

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
      pthread_setname_np(pthread_self(), "tessaryn-icons");
      repair_with(home, data);
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace tessaryn::main
