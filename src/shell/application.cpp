#include "shell/application.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <system_error>

#include <QApplication>
#include <QLocale>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "app_config/app_context.h"
#include "common/clock.h"
#include "common/random.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/close_commands.h"
#include "main/setup.h"
#include "main/shared_states.h"
#include "main/shortcut_repair.h"
#include "main/startup.h"
#include "platform/known_folders.h"
#include "shell/bridge.h"
#include "shell/dialogs.h"
#include "shell/exit_signal.h"
#include "shell/main_window.h"
#include "shell/program_commands.h"
#include "shell/scheme_handler.h"
#include "shell/single_instance.h"
#include "shell/tray.h"
#include "shell/window_control.h"

namespace tessaryn::shell {

namespace {

void write_stderr_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

}  // namespace

int run_application(int argc, char** argv, const ConfigurationAdjustment& adjust) {
  // 1. The configuration, on its own thread with a large stack.
  std::string failure;
  auto ctx = main::build_configuration(&failure);
  if (!ctx) {
    write_stderr_line("Tessaryn kon de configuratie niet opbouwen: " + failure);
    return main::kExitStartFailed;
  }
  // Set once the event loop has ended: every running command's requests and waits stop at their next check.
  auto stopping = std::make_shared<std::atomic<bool>>(false);
  main::ProgramOptions options;
  options.stop = stopping;
  if (adjust) adjust(*ctx, options);

  // 2. The application id (the desktop file name on this platform).
  QGuiApplication::setDesktopFileName(QString::fromStdString(ctx->identifier));

  // 3. The embedded icon; a damaged one leaves the default icon.
  auto png = app_config::built_in_icon_png();
  QImage icon_image;
  const bool icon_ok = icon_image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");

  // 5.-7. Shared states.
  main::SharedStates shared;
  try {
    shared = main::create_shared_states();
  } catch (const std::system_error& e) {
    write_stderr_line(std::string(main::kStartFailedSentence) + ": " + e.what());
    return main::kExitStartFailed;
  }

  // 8. The dispatcher, with the states that exist from here on.
  dispatch::Dispatcher dispatcher;
  for (const char* key : {"sync", "backups", "jobs", "sandbox", "operation"}) dispatcher.register_state(key);

  // 9. Build the application; the single-instance guard hands a second launch over and ends it.
  register_app_scheme();
  std::unique_ptr<QApplication> app;
  try {
    app = std::make_unique<QApplication>(argc, argv);
  } catch (const std::exception& e) {
    write_stderr_line(std::string(main::kStartFailedSentence) + ": " + e.what());
    return main::kExitStartFailed;
  }
  QApplication::setApplicationName(QString::fromStdString(ctx->product_name));
  QApplication::setApplicationVersion(QString::fromStdString(ctx->version));
  QApplication::setQuitOnLastWindowClosed(false);
  // Every text of the program is Dutch; dates, numbers and the page's own controls follow, whatever
  // the session's language. The web engine reads this when it starts.
  QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands));

  auto* bridge = new Bridge(app.get());
  ShellWindowControl window_control(*app, *bridge);
  SingleInstance guard(QString::fromStdString(ctx->identifier),
                       [&window_control](const QStringList&, const QString&) { window_control.show_main_window(); });
  switch (guard.start(QApplication::arguments(), QDir::currentPath())) {
    case SingleInstance::Start::handed_over: return 0;
    case SingleInstance::Start::failed:
      write_stderr_line(std::string(main::kStartFailedSentence) + ": de instantiebewaking kon niet starten");
      return main::kExitStartFailed;
    case SingleInstance::Start::listening: break;
  }
  const QIcon icon = icon_ok ? QIcon(QPixmap::fromImage(icon_image)) : QIcon();
  if (icon_ok) QApplication::setWindowIcon(icon);

  // 10. Once the loop runs: the window (it starts loading the page), then the setup step; only then do
  // the page's commands reach the dispatcher.
  common::SystemRandom random;
  common::SystemClock clock;
  main::ProgramStates states;
  std::unique_ptr<ProgramCommands> commands;
  MainWindow* window = nullptr;
  int setup_exit = -1;

  QTimer::singleShot(0, app.get(), [&] {
    window = new MainWindow(*ctx, bridge);
    window_control.set_window(window);
    window->show();

    std::string why;
    auto app_data = platform::local_app_data_from_environment(&why);
    auto key_file = platform::user_protection_key_file_from_environment();
    if (!app_data || !key_file) {
      write_stderr_line(std::string(main::kStartFailedSentence) + ": " + (app_data ? "HOME ontbreekt" : why));
      setup_exit = main::kExitStartFailed;
      return app->exit(setup_exit);
    }
    auto outcome = main::setup_core(main::SetupInputs{*ctx, *app_data, *key_file, random, clock});
    const auto data_directory = (*app_data / ctx->identifier).string();
    if (outcome.kind == main::SetupOutcome::Kind::AlreadyRunning) {
      // Another process of this build holds the data directory (one this start's guard did not reach): ask
      // that one to bring its window forward, then leave without a trace of this start.
      guard.stop();
      SingleInstance::ask_lock_holder_to_show(data_directory);
      setup_exit = 0;
      return app->exit(0);
    }
    if (outcome.kind == main::SetupOutcome::Kind::Failed) {
      write_stderr_line(std::string(main::kStartFailedSentence) + ": " + outcome.failure);
      setup_exit = main::kExitStartFailed;
      return app->exit(setup_exit);
    }
    states = std::move(outcome.states);
    guard.serve_lock_holder_requests(data_directory);
    commands = std::make_unique<ProgramCommands>(*ctx, dispatcher, states, shared, window_control,
                                                 make_dialog_provider(window, stopping), clock, random, options);

    // The tray, when the desktop has one.
    auto* tray = new Tray(icon, Tray::Handlers{
        [&window_control] { window_control.show_main_window(); },
        [&] { window_control.show_main_window(); commands->request_action("lock"); },
        [&] { commands->request_action("quit"); }}, app.get());
    **states.lifecycle->tray_available.lock() = tray->available();

    if (!ctx->bank_test_edition) main::start_shortcut_repair_thread();

    window->on_close_requested = [&] { commands->request_action("close"); };
    new ExitSignal([&] {
      if (commands->exit_requested()) app->exit(0);
    }, app.get());
    bridge->attach(&dispatcher);
  });
  const int code = app->exec();
  bridge->detach();
  // Every command still running ends now, while the states, the services and the window it may use still
  // exist; only then does anything go.
  stopping->store(true);
  commands.reset();
  dispatcher.shut_down();
  delete window;
  return setup_exit >= 0 ? setup_exit : code;
}

}  // namespace tessaryn::shell
