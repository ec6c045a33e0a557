#pragma once
// How a second start finds the process that holds the data directory's instance lock and asks it to bring
// its window forward. The holder listens on a local socket whose name comes from the data directory
// itself, so the two meet whatever else differs between their environments (another runtime folder, a
// guard socket that was removed). Only processes of the same user are heard, and answered.
#include <filesystem>
#include <optional>
#include <string>

namespace tessaryn::platform {

// The holder's end, opened once it holds the instance lock; closed when dropped.
class InstanceChannel {
 public:
  InstanceChannel(InstanceChannel&& other) noexcept;
  InstanceChannel& operator=(InstanceChannel&& other) noexcept;
  InstanceChannel(const InstanceChannel&) = delete;
  InstanceChannel& operator=(const InstanceChannel&) = delete;
  ~InstanceChannel();

  // Nothing when the name is taken or no socket can be made: the program runs on without it.
  static std::optional<InstanceChannel> open(const std::filesystem::path& data_directory);

  // Readable when a request waits: for the shell's event loop to watch.
  int descriptor() const { return fd_; }
  // Takes every waiting request without blocking; true when one of them came from this user.
  bool take_requests();

 private:
  explicit InstanceChannel(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The second start's end: true when the holder of `data_directory` took the request.
bool ask_holder_to_show_window(const std::filesystem::path& data_directory);

// The single-instance guard's socket: in $XDG_RUNTIME_DIR when that folder exists, else in the temporary
// folder with the user's id in the name.
std::string instance_guard_path(const std::string& identifier);

}  // namespace tessaryn::platform
