#pragma once
// Start at login: the file ~/.config/autostart/Tessaryn.desktop (under $XDG_CONFIG_HOME when set),
// whose Exec holds the quoted program path and --tessaryn-autostart. A file of that name whose Exec is
// anything else belongs to another program and is never changed.
//
// Also the small reader and writer of desktop entry files that the shortcut repair shares.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tessaryn::platform {

inline constexpr const char* kAutostartFlag = "--tessaryn-autostart";
inline constexpr const char* kAutostartFileName = "Tessaryn.desktop";
// A start entry is a small file; anything larger is not read.
inline constexpr std::size_t kRunEntryReadCap = 32768;

// $XDG_CONFIG_HOME/autostart/Tessaryn.desktop when XDG_CONFIG_HOME is absolute, else
// $HOME/.config/autostart/Tessaryn.desktop; nothing without an absolute HOME.
std::optional<std::filesystem::path> autostart_file(const char* xdg_config_home, const char* home);
std::optional<std::filesystem::path> autostart_file_from_environment();

// The running program file as the kernel reports it (/proc/self/exe); nothing when it cannot be read.
std::optional<std::string> running_program_path();

// Where the start entry lives; the only part of start at login that touches the file system.
class RunEntryStore {
 public:
  virtual ~RunEntryStore() = default;
  // The entry's Exec text as written, or nothing when there is no entry.
  virtual Result<std::optional<std::string>> read_run_entry() = 0;
  // Writes the entry with this Exec text (whole file replaced in one step), or removes it.
  virtual Result<void> write_run_entry(const std::optional<std::string>& exec) = 0;
};

class DesktopFileRunEntry final : public RunEntryStore {
 public:
  explicit DesktopFileRunEntry(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}
  Result<std::optional<std::string>> read_run_entry() override;
  Result<void> write_run_entry(const std::optional<std::string>& exec) override;

 private:
  std::optional<std::filesystem::path> file_;
};

struct Autostart {
  RunEntryStore& entry;
  std::function<std::optional<std::string>()> program_path;
  std::string support_email;  // named in the refusal to touch another program's entry
};

// The entry's Exec text for this program: "<path>" --tessaryn-autostart.
Result<std::string> autostart_command(const std::optional<std::string>& program_path);
// Whether the entry exists and is this program's command (letters A to Z in any case).
Result<bool> autostart_enabled(Autostart& autostart);
// Creates, keeps or removes this program's entry, then checks the result.
Result<void> set_autostart(Autostart& autostart, bool wanted);
bool same_command(std::string_view a, std::string_view b);

namespace desktop_entry {

// The value of `key` in the [Desktop Entry] group as written (no unescaping); nothing when absent.
std::optional<std::string> find_value(std::string_view text, std::string_view key);
// The text with these keys of the [Desktop Entry] group set to these raw values; a key that is
// missing is added at the end of the group. Every other line stays as it was.
std::string with_values(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values);

// The string escapes of the format (\\, \n, \t, \r, \s).
std::string escape_string(std::string_view text);
std::string unescape_string(std::string_view raw);

// One Exec argument in double quotes, with the characters the format reserves escaped.
std::string quote_exec_argument(std::string_view argument);
// An unescaped Exec value split into its program and the rest of the line (arguments, as written).
struct ExecLine {
  std::string program;
  std::string rest;
};
std::optional<ExecLine> split_exec(std::string_view exec);

}  // namespace desktop_entry

}  // namespace tessaryn::platform
