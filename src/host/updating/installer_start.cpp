#include "updating/installer_start.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/file_write.h"
#include "platform/files.h"
#include "platform/process.h"
#include "updating/update_sentences.h"

namespace tessaryn::updating {
namespace {

UserError not_started() { return user_error(std::string(sentences::kInstallerNotStarted)); }

}  // namespace

Result<void> PassiveInstallerStarter::start(std::span<const std::uint8_t> installer, const std::string& version) {
  // The version names the file; it was checked as a semantic version, so this only guards the name.
  if (version.empty() || version.find_first_of("/\\") != std::string::npos || version.front() == '.') {
    return not_started();
  }
  const auto folder = platform::create_private_temporary_folder(temp_root_, "tessaryn-update-");
  if (!folder) return not_started();
  const std::filesystem::path file = *folder / ("Tessaryn-" + version + "-windows-x64-setup.exe");
  const auto remove_all = [&folder] {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
  };
  // Written once, never through an existing name or link, forced to disk, and closed before it starts: a
  // file still open for writing cannot be run. The owner may run it, nobody else may touch it.
  if (platform::create_new_file(file, installer, {.permissions = 0700, .steps = steps_})) {
    remove_all();
    return not_started();
  }
  platform::ProcessStart process{file.string(), {}, false, /*own_session=*/true};
  for (const char* a : kPassiveArguments) process.arguments.emplace_back(a);
  // A file that cannot run (no such format, no permission) is a failure here, not a child that ends at once.
  if (!platform::start_process(process)) {
    remove_all();
    return not_started();
  }
  return {};
}

}  // namespace tessaryn::updating
