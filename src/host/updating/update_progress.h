#pragma once
// The progress event of an installation and the receiver that collects the installer within its size
// limit, sending at most one progress event per 100 milliseconds while it does.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tessaryn::updating {

inline constexpr std::uint64_t kMaxInstallerBytes = 134'217'728;
inline constexpr std::chrono::milliseconds kProgressInterval{100};
inline constexpr const char* kProgressEvent = "tessaryn:update-progress";

enum class Stage { Checking, Downloading, Installing, Error };

// What the installation needs of the program's window. Calls come from the installation's worker thread;
// the program hands each one to its main thread.
class UpdateWindow {
 public:
  virtual ~UpdateWindow() = default;
  // Sends the event's JSON payload to the page; a failure to send is ignored.
  virtual void send_progress(const std::string& payload_json) = 0;
  // Restores, shows and focuses the main window when it still exists.
  virtual void bring_window_forward() = 0;
  // Asks the program to end through its exit hook, which lets the exit through while an update runs.
  virtual void exit_program() = 0;
};

// {stage, downloaded, total, percent, message}, compact, in that order.
std::string progress_json(Stage stage, std::uint64_t downloaded, std::optional<std::uint64_t> total,
                          const std::optional<std::string>& message);

void emit_update_progress(UpdateWindow& window, Stage stage, std::uint64_t downloaded,
                          std::optional<std::uint64_t> total, const std::optional<std::string>& message = std::nullopt);

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// Collects the installer's body piece by piece. Constructing it sends the first `downloading` event.
class InstallerReceiver {
 public:
  InstallerReceiver(UpdateWindow& window, std::optional<std::uint64_t> stated, SteadyNow now);
  // "Het updatebestand is groter dan toegestaan." once the bytes would pass the limit (nothing is kept).
  Result<void> add(std::string_view piece);
  // The same for a piece the caller gives up; the first one is kept without a copy.
  Result<void> add(std::string&& piece);
  std::uint64_t size() const { return bytes_.size(); }
  std::string take() { return std::move(bytes_); }

 private:
  UserError too_large();
  void noted();  // a progress event when the interval has passed
  UpdateWindow& window_;
  std::optional<std::uint64_t> stated_;
  SteadyNow now_;
  std::chrono::steady_clock::time_point last_;
  std::string bytes_;
};

}  // namespace tessaryn::updating
