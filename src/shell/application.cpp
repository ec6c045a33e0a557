#include "shell/application.h"

#include <cstdio>
#include <memory>
#include <system_error>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include "app_config/app_context.h"
#include "dispatch/dispatch_command.h"
#include "main/shared_states.h"
#include "main/startup.h"
#include "shell/bridge.h"
#include "shell/main_window.h"
#include "shell/scheme_handler.h"
#include "shell/single_instance.h"

namespace tessaryn::shell {

namespace {

void write_stderr_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// Until accounts exist there is nothing to list and no session.
nlohmann::ordered_json locked_snapshot() {
  nlohmann::ordered_json snapshot;
  snapshot["accounts"] = nlohmann::json::array();
  snapshot["activeAccount"] = nullptr;
  snapshot["sessionToken"] = nullptr;
  snapshot["entries"] = nlohmann::json::object();
  snapshot["dataDirectory"] = "";
  snapshot["child"] = nullptr;
  snapshot["household"] = nullptr;
  snapshot["ageProfile"] = nullptr;
  return snapshot;
}

// The setup step: registers what exists once the program is set up.
void setup_app(dispatch::Dispatcher& dispatcher) {
  dispatcher.register_state("app");
  dispatcher.register_state("state");
  dispatcher.register_state("desktop");
  dispatcher.register_body("desktop_bootstrap",
                           [](const dispatch::CommandCall&) { return dispatch::CommandAnswer::success(locked_snapshot()); });
}

}  // namespace

int run_application(int argc, char** argv) {
  // 1. The configuration, on its own thread with a large stack.
  std::string failure;
  auto ctx = main::build_configuration(&failure);
  if (!ctx) {
    write_stderr_line("Tessaryn kon de configuratie niet opbouwen: " + failure);
    return main::kExitStartFailed;
  }

  // 2. The application id (the desktop file name on this platform).
  QGuiApplication::setDesktopFileName(QString::fromStdString(ctx->identifier));

  // 3. The embedded icon; a damaged one leaves the default icon.
  auto png = app_config::built_in_icon_png();
  QImage icon_image;
  bool icon_ok = icon_image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");

  // 4. Single-instance guard (started while the application is built).
  std::unique_ptr<SingleInstance> guard;
  MainWindow* window = nullptr;

  // 5.-7. Shared states.
  main::SharedStates states;
  try {
    states = main::create_shared_states();
  } catch (const std::system_error& e) {
    write_stderr_line(std::string(main::kStartFailedSentence) + ": " + e.what());
    return main::kExitStartFailed;
  }

  // 8. The dispatcher, with the states that exist from here on.
  dispatch::Dispatcher dispatcher;
  for (const char* key : {"sync", "backups", "jobs", "sandbox", "operation"}) dispatcher.register_state(key);

  // 9. Build the application.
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
  guard = std::make_unique<SingleInstance>(QString::fromStdString(ctx->identifier),
                                           [&window](const QStringList&, const QString&) {
                                             if (window) window->show_and_focus();
                                           });
  if (guard->hand_over_to_running(QApplication::arguments(), QDir::currentPath())) return 0;
  if (!guard->listen()) {
    write_stderr_line(std::string(main::kStartFailedSentence) + ": de instantiebewaking kon niet starten");
    return main::kExitStartFailed;
  }
  if (icon_ok) QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon_image)));

  // 10. Once the loop runs: the window (it starts loading the page), then the setup step; only then
  // do the page's commands reach the dispatcher.
  auto* bridge = new Bridge(app.get());
  int exit_code = 0;
  QTimer::singleShot(0, app.get(), [&] {
    window = new MainWindow(*ctx, bridge);
    window->show();
    setup_app(dispatcher);
    bridge->attach(&dispatcher);
  });
  exit_code = app->exec();
  delete window;
  return exit_code;
}

}  // namespace tessaryn::shell
