/*
 * Connects the close protocol to the window, the page and the database. A close starts with a
 * ticket, either returned to a command or sent to the page by request_lifecycle_action; the cancel
 * and finish commands then name it by its id. Finishing runs through finish_close, which calls
 * back into DesktopFinishSteps for the database, session and window work.
 */
#include "lifecycle/close_commands.h"

#include "lifecycle/sentences.h"

namespace tessaryn::lifecycle {

namespace {

// Holds a reference to the services and lives for one finish command.
class DesktopFinishSteps final : public FinishSteps {
 public:
  explicit DesktopFinishSteps(CloseServices& s) : s_(s) {}

  Result<void> checkpoint_and_drop_session(bool drop_session) override {
    auto vault = vault::lock_desktop_state(s_.desktop);
    if (!vault) return vault.error();
    auto stmt = (*vault)->connection.prepare("PRAGMA wal_checkpoint(FULL)");
    if (!stmt) return user_error(sentences::kCheckpointFailed);
    auto row = stmt->step();
    if (!row || !*row) return user_error(sentences::kCheckpointFailed);
    // The first column is SQLite's busy flag; a value other than 0 means the checkpoint was
    // blocked. The session is dropped only after this test, so a blocked checkpoint keeps it.
    if (stmt->column_int64(0) != 0) return user_error(sentences::kCheckpointBusy);
    if (drop_session) vault::end_session(**vault);
    return {};
  }
  void clear_session_work() override {
    if (s_.clear_session_work) s_.clear_session_work();
  }
  bool main_window_exists() override { return s_.window.main_window_exists(); }
  Result<std::string> bootstrap_json() override {
    auto snapshot = s_.bootstrap();
    if (!snapshot) return snapshot.error();
    return snapshot->dump();
  }
  void request_exit() override { s_.window.exit_application(); }
  bool hide_window() override { return s_.window.hide_main_window(); }
  bool minimize_window() override { return s_.window.minimize_main_window(); }

 private:
  CloseServices& s_;
};

}  // namespace

// Shows the window first, since an error sent to the page would go unseen in a hidden window.
void report_lifecycle_error(WindowControl& window, const std::string& sentence) {
  window.show_main_window();
  window.emit_event("tessaryn:lifecycle-error", nlohmann::json(sentence).dump());
}

void request_lifecycle_action(CloseServices& s, const std::string& action) {
  auto request = open_close_request(s.lifecycle, action);
  if (!request) return report_lifecycle_error(s.window, request.error().message);
  // Without a window there is no page to finish the request, so it is withdrawn at once instead of
  // blocking work until it expires.
  if (!s.window.main_window_exists()) return clear_close_request(s.lifecycle, request->request_id);
  // The ticket is JSON, so it can stand in the script as an object literal.
  const std::string script =
      "if(window.ZantDesktop&&typeof window.ZantDesktop.requestClose==='function'){window.ZantDesktop.requestClose(" +
      close_ticket_json(*request) + ");}";
  if (!s.window.run_script(script)) {
    clear_close_request(s.lifecycle, request->request_id);
    report_lifecycle_error(s.window, sentences::kPageUnreachable);
  }
}

// Holds an exit back so that the page can finish its work; once finish_close has approved the
// quit, the next exit request passes.
bool handle_exit_request(CloseServices& s) {
  if (exit_approved(s.lifecycle)) return true;
  if (s.update.busy.load()) return true;  // the installer may close the program
  request_lifecycle_action(s, "quit");
  return false;
}

// The handlers capture s by reference, so the services must live as long as the dispatcher can
// call them.
void register_close_commands(dispatch::Dispatcher& d, CloseServices& s) {
  using dispatch::CommandAnswer;
  using dispatch::CommandCall;
  d.register_body("desktop_request_close", [&s](const CommandCall& call) {
    auto request = open_close_request(s.lifecycle, call.args.text("action"));
    if (!request) return CommandAnswer::failure(request.error().message);
    return CommandAnswer::success(nlohmann::ordered_json::parse(close_ticket_json(*request)));
  });
  d.register_body("desktop_cancel_close", [&s](const CommandCall& call) {
    clear_close_request(s.lifecycle, call.args.text("requestId"));
    return CommandAnswer::success(nullptr);
  });
  d.register_body("desktop_finish_close", [&s](const CommandCall& call) {
    DesktopFinishSteps steps(s);
    auto done = finish_close(s.lifecycle, call.args.text("requestId"), steps);
    if (!done) return CommandAnswer::failure(done.error().message);
    nlohmann::ordered_json answer;
    answer["action"] = std::string(to_text(done->action));
    // A minimise makes no snapshot, so bootstrap is null then.
    answer["bootstrap"] = done->bootstrap_json ? nlohmann::ordered_json::parse(*done->bootstrap_json) : nullptr;
    return CommandAnswer::success(std::move(answer));
  });
}

}  // namespace tessaryn::lifecycle
