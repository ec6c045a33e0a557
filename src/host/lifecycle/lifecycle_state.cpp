/*
 * Keeps guarded operations and a close apart through one locked record: the pending request, a
 * count of running operations and the exit approval. begin_operation raises the count and its
 * guard lowers it. open_close_request needs a count of 0 and stores a request, which finish_close
 * carries out or withdraws and clear_close_request cancels. A request lapses after 60 seconds, so
 * a page that does not answer cannot block work for good.
 */
#include "lifecycle/lifecycle_state.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "common/uuid.h"
#include "lifecycle/sentences.h"

namespace tessaryn::lifecycle {

LifecycleState::LifecycleState(std::filesystem::path data_dir, LifecyclePreferences prefs,
                               common::RandomSource& random_source, MonotonicClock monotonic)
    : data_directory(std::move(data_dir)),
      settings(std::move(prefs)),
      tray_available(false),
      random(random_source),
      clock(std::move(monotonic)) {}

OperationGuard::~OperationGuard() {
  // A moved-from guard holds no pointer, so an operation is counted down once, by the last guard.
  if (!coordination_) return;
  if (auto lock = coordination_->lock()) {
    if ((*lock)->active_operations > 0) --(*lock)->active_operations;
  }
}

bool is_expired(const PendingCloseRequest& request, std::chrono::steady_clock::time_point now) {
  if (now < request.opened_at) return false;  // a clock that seems to run backwards counts as 0
  // Whole seconds, rounded down: 59.9 s gives 59 and is still valid, 60.0 s is expired.
  return std::chrono::duration_cast<std::chrono::seconds>(now - request.opened_at).count() >= 60;
}

Result<OperationGuard> begin_operation(LifecycleState& state, bool allowed_during_close) {
  auto lock = state.coordination->lock();
  if (!lock) return user_error(sentences::kBusy);
  auto& c = **lock;
  // A lapsed request goes first, or it would still refuse the operation below.
  if (c.pending && is_expired(*c.pending, state.clock())) c.pending.reset();
  // The maximum is refused because one more would wrap the count to 0, which reads as idle.
  if (c.exit_approved || (c.pending && !allowed_during_close) ||
      c.active_operations == std::numeric_limits<std::uint64_t>::max())
    return user_error(sentences::kBusy);
  ++c.active_operations;
  return OperationGuard(state.coordination);
}

Result<PendingCloseRequest> open_close_request(LifecycleState& state, const std::string& action_text) {
  // Copied out under a short lock, so the settings are free again before coordination is locked.
  CloseBehavior stored;
  {
    auto settings = state.settings.lock();
    if (!settings) return user_error(sentences::kBusy);
    stored = (*settings)->close_behavior;
  }
  CloseAction action;
  if (action_text == "quit") action = CloseAction::Quit;
  else if (action_text == "lock") action = CloseAction::Lock;
  else if (action_text == "close") action = to_action(stored);
  else return user_error(sentences::kInvalidAction);

  // Only the stored choice can lead to the tray, so "quit" and "lock" need no tray.
  if (action_text == "close" && action == CloseAction::Tray) {
    auto tray = state.tray_available.lock();
    if (!tray) return user_error(sentences::kBusy);
    if (!**tray) return user_error(sentences::kNoTray);
  }

  auto lock = state.coordination->lock();
  if (!lock) return user_error(sentences::kBusy);
  auto& c = **lock;
  if (c.active_operations != 0 || c.exit_approved) return user_error(sentences::kBusy);
  auto now = state.clock();
  // A live request is not replaced; an expired one is overwritten below.
  if (c.pending && !is_expired(*c.pending, now)) return user_error(sentences::kAlreadySaving);
  c.pending = PendingCloseRequest{common::new_uuid_v4(state.random), now, action};
  return *c.pending;
}

void clear_close_request(LifecycleState& state, const std::string& request_id) {
  auto lock = state.coordination->lock();
  if (!lock) return;
  auto& c = **lock;
  // The ids must match, so a late cancel for an old ticket leaves a newer request alone.
  if (c.pending && c.pending->request_id == request_id) c.pending.reset();
}

std::string close_ticket_json(const PendingCloseRequest& request) {
  nlohmann::ordered_json ticket;
  ticket["requestId"] = request.request_id;
  ticket["action"] = std::string(to_text(request.action));
  return ticket.dump();
}

// Holds the coordination lock through all steps, so no operation can start in between. A step must
// therefore not take that lock itself.
Result<FinishedClose> finish_close(LifecycleState& state, const std::string& request_id, FinishSteps& steps) {
  auto lock = state.coordination->lock();
  if (!lock) {
    clear_close_request(state, request_id);
    return user_error(sentences::kBusy);
  }
  auto& c = **lock;
  // Every refusal withdraws the request.
  auto refuse = [&](std::string sentence) -> Result<FinishedClose> {
    if (c.pending && c.pending->request_id == request_id) c.pending.reset();
    return user_error(std::move(sentence));
  };
  if (!c.pending || c.pending->request_id != request_id || is_expired(*c.pending, state.clock()))
    return refuse(sentences::kExpired);
  // Checked again, since an operation allowed during a close may have begun after the request was
  // opened.
  if (c.active_operations != 0 || c.exit_approved) return refuse(sentences::kBusy);
  const CloseAction action = c.pending->action;
  const bool ends_session = action != CloseAction::Minimize;

  // The checkpoint comes first, so that a failure there stops the close with the session's work
  // still in place.
  if (auto checked = steps.checkpoint_and_drop_session(ends_session); !checked) return refuse(checked.error().message);
  if (ends_session) steps.clear_session_work();
  if (!steps.main_window_exists()) return refuse(sentences::kNoMainWindow);
  FinishedClose done{action, std::nullopt};
  if (ends_session) {
    auto snapshot = steps.bootstrap_json();
    if (!snapshot) return refuse(snapshot.error().message);
    done.bootstrap_json = std::move(snapshot.value());
  }
  switch (action) {
    case CloseAction::Quit:
      // Set before request_exit, because handle_exit_request lets the exit pass on this flag.
      c.exit_approved = true;
      steps.request_exit();
      break;
    case CloseAction::Tray:
      if (!steps.hide_window()) return refuse(sentences::kTrayFailed);
      break;
    case CloseAction::Lock: break;
    case CloseAction::Minimize:
      if (!steps.minimize_window()) return refuse(sentences::kMinimizeFailed);
      break;
  }
  c.pending.reset();
  return done;
}

// A failed lock counts as not approved.
bool exit_approved(LifecycleState& state) {
  auto lock = state.coordination->lock();
  return lock && (*lock)->exit_approved;
}

}  // namespace tessaryn::lifecycle
