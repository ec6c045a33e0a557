#include "shell/program_commands.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tessaryn::shell {

namespace {

// The installation runs on a worker thread; the window and the page's channel belong to the main thread,
// so every call is queued there (in order) and the worker never waits for it.
class MainThreadUpdateWindow final : public updating::UpdateWindow {
 public:
  MainThreadUpdateWindow(lifecycle::WindowControl& window, std::function<bool()> exit_allowed)
      : window_(window), exit_allowed_(std::move(exit_allowed)) {}
  void send_progress(const std::string& payload) override {
    on_main([this, payload] { window_.emit_event(updating::kProgressEvent, payload); });
  }
  void bring_window_forward() override {
    on_main([this] { window_.show_main_window(); });
  }
  void exit_program() override {
    on_main([this] {
      if (exit_allowed_()) window_.exit_application();
    });
  }

 private:
  static void on_main(std::function<void()> job) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(job), Qt::QueuedConnection);
  }
  lifecycle::WindowControl& window_;
  std::function<bool()> exit_allowed_;
};

}  // namespace

ProgramCommands::ProgramCommands(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher,
                                 main::ProgramStates& states, main::SharedStates& shared,
                                 lifecycle::WindowControl& window, std::unique_ptr<DialogProvider> dialogs,
                                 const common::Clock& clock, common::RandomSource& random,
                                 main::ProgramOptions options)
    : dialogs_(std::move(dialogs)),
      update_window_(std::make_unique<MainThreadUpdateWindow>(window, [this] { return exit_requested(); })),
      services_(std::make_unique<main::ProgramServices>(ctx, dispatcher, states, shared, window, *dialogs_,
                                                        *update_window_, clock, random, std::move(options))) {}

}  // namespace tessaryn::shell
