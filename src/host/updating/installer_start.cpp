#include "updating/installer_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "updating/update_sentences.h"

extern char** environ;

namespace tessaryn::updating {
namespace {

UserError not_started() { return user_error(std::string(sentences::kInstallerNotStarted)); }

// Writes the file once, never through an existing name or link, and forces it to disk before it runs.
bool write_installer(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  platform::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
  if (!fd.valid()) return false;
  // The umask may have taken bits away; the owner must be able to run it, nobody else may touch it.
  if (::fchmod(fd.get(), 0700) != 0) return false;
  if (platform::write_all(fd.get(), bytes)) return false;
  return ::fsync(fd.get()) == 0;
}

}  // namespace

Result<void> PassiveInstallerStarter::start(std::span<const std::uint8_t> installer, const std::string& version) {
  // The version names the file; it was checked as a semantic version, so this only guards the name.
  if (version.empty() || version.find_first_of("/\\") != std::string::npos || version.front() == '.') {
    return not_started();
  }
  std::string pattern = (temp_root_ / "tessaryn-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return not_started();  // made 0700
  const std::filesystem::path folder(pattern);
  const std::filesystem::path file = folder / ("Tessaryn-" + version + "-windows-x64-setup.exe");
  const auto remove_all = [&folder] {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  };
  // Closed before it starts: a file still open for writing cannot be run.
  if (!write_installer(file, installer)) {
    remove_all();
    return not_started();
  }

  std::string program = file.string();
  std::vector<std::string> args = {program};
  for (const char* a : kPassiveArguments) args.emplace_back(a);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    remove_all();
    return not_started();
  }
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  // glibc reports a failed exec (no such format, no permission) as the result, so a file that cannot run
  // is a failure here and not a silent child that ends at once.
  const int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    remove_all();
    return not_started();
  }
  return {};
}

}  // namespace tessaryn::updating
