#pragma once
// The close protocol's shared state and the operation guard that keeps state-changing work and a
// close from overlapping.
//
// Lock order: the settings and tray mutexes are taken and released before the coordination mutex;
// the coordination mutex may be held while DesktopState is locked (only by the finish of a close),
// never the other way round.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/guarded.h"
#include "common/random.h"
#include "common/result.h"
#include "lifecycle/close_types.h"

namespace tessaryn::lifecycle {

using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct PendingCloseRequest {
  std::string request_id;
  std::chrono::steady_clock::time_point opened_at;
  CloseAction action;
};

struct CloseCoordination {
  std::optional<PendingCloseRequest> pending;
  std::uint64_t active_operations = 0;
  bool exit_approved = false;
};

struct LifecyclePreferences {
  CloseBehavior close_behavior = CloseBehavior::Quit;
  std::optional<std::string> load_warning;
};

using Coordination = Guarded<CloseCoordination>;

class LifecycleState {
 public:
  LifecycleState(std::filesystem::path data_dir, LifecyclePreferences prefs, common::RandomSource& random,
                 MonotonicClock clock = [] { return std::chrono::steady_clock::now(); });

  const std::filesystem::path data_directory;
  std::shared_ptr<Coordination> coordination = std::make_shared<Coordination>();
  Guarded<LifecyclePreferences> settings;
  Guarded<bool> tray_available;
  common::RandomSource& random;
  MonotonicClock clock;
};

// Held for the whole of one guarded command; releasing it lets a close finish again.
class [[nodiscard]] OperationGuard {
 public:
  explicit OperationGuard(std::shared_ptr<Coordination> c) : coordination_(std::move(c)) {}
  OperationGuard(OperationGuard&&) noexcept = default;
  OperationGuard& operator=(OperationGuard&&) = delete;
  OperationGuard(const OperationGuard&) = delete;
  ~OperationGuard();

 private:
  std::shared_ptr<Coordination> coordination_;
};

bool is_expired(const PendingCloseRequest& request, std::chrono::steady_clock::time_point now);

Result<OperationGuard> begin_operation(LifecycleState& state, bool allowed_during_close);
Result<PendingCloseRequest> open_close_request(LifecycleState& state, const std::string& action_text);
void clear_close_request(LifecycleState& state, const std::string& request_id);

// The close ticket {requestId, action}, compact, keys in that order.
std::string close_ticket_json(const PendingCloseRequest& request);

// The host's side of a finished close; the command body supplies the parts that touch the session,
// the database and the window.
class FinishSteps {
 public:
  virtual ~FinishSteps() = default;
  // Checkpoints the database and, unless minimising, drops the session (DesktopState locked inside).
  virtual Result<void> checkpoint_and_drop_session(bool drop_session) = 0;
  // The work bound to the dropped session: backup selection, sandbox job, synchronisation slots.
  virtual void clear_session_work() = 0;
  virtual bool main_window_exists() = 0;
  virtual Result<std::string> bootstrap_json() = 0;  // the refreshed snapshot
  virtual void request_exit() = 0;                   // after exitApproved is set
  virtual bool hide_window() = 0;
  virtual bool minimize_window() = 0;
};

struct FinishedClose {
  CloseAction action;
  std::optional<std::string> bootstrap_json;  // none for minimize
};

Result<FinishedClose> finish_close(LifecycleState& state, const std::string& request_id, FinishSteps& steps);

// Whether the event loop may end now (the exit hook).
bool exit_approved(LifecycleState& state);

}  // namespace tessaryn::lifecycle
