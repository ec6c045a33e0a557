#pragma once
// Starting the installer on this platform: the verified bytes go into a new private folder (0700) as an
// executable file only the user can touch (0700), which is started with an argument vector (no shell) in
// passive mode, in its own session so that it outlives the program.
#include <filesystem>

#include "platform/file_write.h"
#include "updating/updater.h"

namespace tessaryn::updating {

// The installer's arguments for passive mode: progress only, no questions, Tessaryn restarted afterwards.
inline constexpr const char* kPassiveArguments[] = {"/P", "/R"};

class PassiveInstallerStarter final : public InstallerStarter {
 public:
  // `temp_root`: where the private folder is made (the system's temporary folder in the program);
  // `steps`: the system's write steps when null (tests record them).
  explicit PassiveInstallerStarter(std::filesystem::path temp_root, platform::WriteSteps* steps = nullptr)
      : temp_root_(std::move(temp_root)), steps_(steps) {}
  // A failure removes what it wrote; after a start the file stays for the running installer.
  Result<void> start(std::span<const std::uint8_t> installer, const std::string& version) override;

 private:
  std::filesystem::path temp_root_;
  platform::WriteSteps* steps_;
};

}  // namespace tessaryn::updating
