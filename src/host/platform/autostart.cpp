/*
 * Turns start at login on or off through one desktop entry file, and offers text helpers for such
 * files. set_autostart drives the work: it builds the expected Exec text, reads the present entry,
 * refuses one that differs, writes or removes, then reads again to confirm. Commands are compared
 * in their escaped form as they stand in the file, so a change to the quoting or escaping also
 * changes which entries count as this program's own. Nothing is cached between calls.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <set>

#include "platform/file_write.h"
#include "platform/files.h"

namespace tessaryn::platform {

namespace {

// Every sentence of start at login, in one place.
constexpr const char* kProgramPathUnreadable = "Het Tessaryn-installatiepad kon niet worden gelezen.";
constexpr const char* kPathNotRegistrable = "Het installatiepad kan niet in Windows worden geregistreerd.";
constexpr const char* kPathInvalid = "Het installatiepad is ongeldig. Er is niets gewijzigd.";
constexpr const char* kReadUnsafe = "De Windows-opstartinstelling kon niet veilig worden gelezen.";
constexpr const char* kChangedMeanwhile = "De Windows-opstartinstelling is ondertussen gewijzigd. Probeer opnieuw.";
constexpr const char* kEntryInvalid = "De Windows-opstartvermelding is ongeldig.";
constexpr const char* kNotAllowed = "Windows staat het aanpassen van je persoonlijke opstartinstelling niet toe.";
constexpr const char* kWriteFailed = "De Windows-opstartinstelling kon niet worden gewijzigd.";
// Left open at the end: set_autostart appends the support address and a full stop.
constexpr const char* kForeignEntry =
    "Windows bevat al een afwijkende opstartvermelding met de naam Tessaryn. Die is niet gewijzigd. Verwijder die "
    "vermelding eerst via Windows of neem contact op met ";
constexpr const char* kNotConfirmed = "Windows heeft de opstartinstelling niet bevestigd. Controleer de instelling opnieuw.";

// Decodes each sequence by hand, so that overlong forms, surrogates and values above 0x10FFFF are
// refused as well as broken bytes. Empty text is valid.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len;
    std::uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return false;
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (i + len > s.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest value that needs this length. The bytes C0 AF decode to 0x2F, below 0x80, so
    // that overlong slash is refused.
    const std::uint32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Call it straight after the failing call, before anything else can change errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Creates the missing folders of the path as 0700; folders that exist keep their mode.
std::error_code make_folders(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
  }
  // EEXIST is also what mkdir gives for an ordinary file, so the loop alone does not prove that
  // the last part is a folder.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return last_error();
  if (!S_ISDIR(st.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Splits on '\n' and keeps empty lines, a last one included: "a\n" gives "a" and "". Joining the
// pieces with '\n' therefore restores the text exactly, which with_values relies on.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A group header's name, or nothing for any other line.
std::optional<std::string_view> group_name(std::string_view line) {
  if (line.empty() || line.front() != '[') return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return line.substr(1, close - 1);
}

// The key of a "key=value" line, or nothing for comments, blanks and other lines.
std::optional<std::string_view> entry_key(std::string_view line) {
  // A localised key keeps its suffix: "Name[nl]=x" yields "Name[nl]", which does not match "Name".
  if (line.empty() || line.front() == '#') return std::nullopt;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim_right(trim_left(line.substr(0, eq)));
}

}  // namespace

// A relative or empty XDG_CONFIG_HOME is passed over in favour of HOME, so the result never
// depends on the working folder.
std::optional<std::filesystem::path> autostart_file(const char* xdg_config_home, const char* home) {
  if (xdg_config_home && xdg_config_home[0] == '/')
    return std::filesystem::path(xdg_config_home) / "autostart" / kAutostartFileName;
  if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "autostart" / kAutostartFileName;
  return std::nullopt;
}

std::optional<std::filesystem::path> autostart_file_from_environment() {
  return autostart_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

std::optional<std::string> running_program_path() {
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long path silently and adds no terminator. Only a count below the buffer
    // size proves the path is whole; a full buffer is doubled and read again, from 4096 up to
    // 65536 bytes.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(n));
      return buffer;
    }
    if (buffer.size() >= 65536) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

Result<std::optional<std::string>> DesktopFileRunEntry::read_run_entry() {
  if (!file_) return user_error(kReadUnsafe);
  // Non-blocking: a FIFO under the entry's name must not stall the program.
  const int raw = ::open(file_->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (raw < 0) {
    // A missing file is a normal answer, an empty optional inside a successful result. Other open
    // failures are errors, so they cannot pass for "no entry".
    if (errno == ENOENT) return std::optional<std::string>{};
    return user_error(kReadUnsafe);
  }
  UniqueFd fd(raw);
  struct stat st {};
  // Checked on the open descriptor rather than the name, so the checks apply to the same file that
  // is read below.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
      static_cast<std::uint64_t>(st.st_size) > kRunEntryReadCap)
    return user_error(kReadUnsafe);
  const auto expected = static_cast<std::size_t>(st.st_size);
  // One byte more than the reported size, to notice growth: for a 200-byte file the buffer holds
  // 201, and filling it means the file grew.
  std::string text(expected + 1, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return user_error(kChangedMeanwhile);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > expected) return user_error(kChangedMeanwhile);  // it grew while being read
  text.resize(got);
  // Text after the first NUL is ignored.
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (!valid_utf8(text)) return user_error(kEntryInvalid);
  // A file of this name without a command is still someone else's entry.
  return std::optional<std::string>(desktop_entry::find_value(text, "Exec").value_or(""));
}

Result<void> DesktopFileRunEntry::write_run_entry(const std::optional<std::string>& exec) {
  if (!file_) return user_error(kNotAllowed);
  const auto dir = file_->parent_path();
  if (!exec) {
    // remove_file and replace_file give a value that tests true on failure.
    if (remove_file(*file_)) return user_error(kWriteFailed);
    (void)sync_folder(dir);
    return {};
  }
  // A line break in the command would end the Exec line and let the rest be read as further keys.
  // The length 3 is given because the set itself contains a NUL.
  if (exec->find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) return user_error(kWriteFailed);
  if (make_folders(dir)) return user_error(kNotAllowed);
  const std::string content = "[Desktop Entry]\nType=Application\nName=Tessaryn\nExec=" + *exec +
                              "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  if (replace_file(*file_, bytes_of(content))) return user_error(kWriteFailed);
  return {};
}

Result<std::string> autostart_command(const std::optional<std::string>& program_path) {
  if (!program_path || program_path->empty()) return user_error(kProgramPathUnreadable);
  const std::string& path = *program_path;
  if (!valid_utf8(path)) return user_error(kPathNotRegistrable);
  // The length 4 keeps the NUL inside the set; without it the search would stop at the quote
  // character.
  if (path.front() != '/' || path.find_first_of(std::string_view("\"\0\r\n", 4)) != std::string::npos)
    return user_error(kPathInvalid);
  // Two layers, and the order matters: quoting for Exec first, then the string escapes of the
  // file. The path /opt/a$b becomes "/opt/a\$b" and then "/opt/a\\$b", followed by the flag.
  return desktop_entry::escape_string(desktop_entry::quote_exec_argument(path) + " " + kAutostartFlag);
}

// Folds ASCII letters only; other bytes must be equal.
bool same_command(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

Result<bool> autostart_enabled(Autostart& autostart) {
  auto command = autostart_command(autostart.program_path());
  if (!command) return command.error();
  auto entry = autostart.entry.read_run_entry();
  if (!entry) return entry.error();
  if (!entry.value()) return false;
  // Both sides are in escaped form. An entry that would start the same program but is spelled
  // differently, for example without quotes, counts as not enabled.
  return same_command(*entry.value(), command.value());
}

Result<void> set_autostart(Autostart& autostart, bool wanted) {
  auto command = autostart_command(autostart.program_path());
  if (!command) return command.error();
  auto entry = autostart.entry.read_run_entry();
  if (!entry) return entry.error();
  // Tested before any write, and for switching off too. An entry without Exec reads as an empty
  // string, which never equals the command, so it is refused here as well.
  if (entry.value() && !same_command(*entry.value(), command.value()))
    return user_error(kForeignEntry + autostart.support_email + ".");
  // Skipped only when there is no entry and none is wanted. An entry of our own is written again
  // when wanted, which renews its other lines.
  if (entry.value() || wanted) {
    auto written = autostart.entry.write_run_entry(wanted ? std::optional<std::string>(command.value()) : std::nullopt);
    if (!written) return written.error();
  }
  // Success is decided by what a new read finds, not by the write having returned without error.
  auto now = autostart_enabled(autostart);
  if (!now) return now.error();
  if (now.value() != wanted) return user_error(kNotConfirmed);
  return {};
}

namespace desktop_entry {

// The first matching key wins. Leading blanks and one final '\r' are dropped from the value;
// trailing blanks stay.
std::optional<std::string> find_value(std::string_view text, std::string_view key) {
  bool in_group = false;
  for (std::string_view line : split_lines(text)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto name = group_name(line)) {
      in_group = *name == "Desktop Entry";
      continue;
    }
    if (!in_group) continue;
    auto k = entry_key(line);
    // Cuts at the first '=', so "Exec=a --x=1" gives "a --x=1".
    if (k && *k == key) return std::string(trim_left(line.substr(line.find('=') + 1)));
  }
  return std::nullopt;
}

// Copies the text line by line, replacing in the first [Desktop Entry] group only. Without such a
// group the text comes back unchanged, and no key is added.
std::string with_values(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<std::string> out;
  std::set<std::string> done;
  bool in_group = false;
  bool seen_group = false;
  std::optional<std::size_t> group_end;  // index in `out` after which missing keys go
  for (std::string_view line : split_lines(text)) {
    const bool cr = !line.empty() && line.back() == '\r';
    std::string_view bare = cr ? line.substr(0, line.size() - 1) : line;
    if (auto name = group_name(bare)) {
      in_group = *name == "Desktop Entry" && !seen_group;
      if (in_group) {
        seen_group = true;
        group_end = out.size();
      }
      out.emplace_back(line);
      continue;
    }
    if (in_group) {
      const auto k = entry_key(bare);
      // Each key is replaced once; a later duplicate in the group is copied as it stands.
      const auto match = std::find_if(values.begin(), values.end(), [&](const auto& kv) {
        return k && *k == kv.first && !done.count(kv.first);
      });
      // Taken before the line is pushed, so it is the index this line will get. Blank lines do not
      // move it, which puts added keys above the blank lines that separate two groups.
      if (!trim_left(bare).empty()) group_end = out.size();
      if (match != values.end()) {
        done.insert(match->first);
        out.push_back(match->first + "=" + match->second + (cr ? "\r" : ""));
        continue;
      }
    }
    out.emplace_back(line);
  }
  if (group_end) {
    std::vector<std::string> missing;
    for (const auto& [key, value] : values)
      if (!done.count(key)) missing.push_back(key + "=" + value);
    // With a header, "Name=A", a blank line and "[X]", group_end is 1, so the missing keys go in
    // at index 2, before the blank line.
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(*group_end + 1), missing.begin(), missing.end());
  }
  std::string joined;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (i) joined += '\n';
    joined += out[i];
  }
  return joined;
}

std::string escape_string(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only a space at the very start needs an escape, since find_value trims leading blanks from a
    // value.
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string unescape_string(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // A lone backslash at the end is kept. Unknown escapes keep theirs too: "\q" stays "\q".
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const char n = raw[++i];
    switch (n) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += n;
    }
  }
  return out;
}

// The argument a%b$c becomes "a%%b\$c", with the quotes included.
std::string quote_exec_argument(std::string_view argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // a literal percent sign is written twice
    out += c;
  }
  out += '"';
  return out;
}

// Expects text that unescape_string has already handled. Blank text or an unclosed quote gives
// nothing.
std::optional<ExecLine> split_exec(std::string_view exec) {
  std::size_t i = 0;
  while (i < exec.size() && (exec[i] == ' ' || exec[i] == '\t')) ++i;
  if (i == exec.size()) return std::nullopt;
  std::string program;
  if (exec[i] == '"') {
    ++i;
    bool closed = false;
    while (i < exec.size()) {
      const char c = exec[i++];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\' && i < exec.size()) program += exec[i++];
      else program += c;
    }
    if (!closed) return std::nullopt;
  } else {
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') program += exec[i++];
  }
  std::string plain;
  // Undoes the doubled percent sign from left to right: "a%%b" gives "a%b", while a single "%f"
  // stays. The rest keeps its leading blank and its own percent signs.
  for (std::size_t k = 0; k < program.size(); ++k) {
    plain += program[k];
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
  }
  return ExecLine{std::move(plain), std::string(exec.substr(i))};
}

}  // namespace desktop_entry

}  // namespace tessaryn::platform
