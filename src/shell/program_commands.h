#pragma once
// The program's commands (the core's services) with the two parts only the shell can give: the window's
// thread for the installation's calls, and the native dialogs.
#include <atomic>
#include <memory>
#include <string>

#include "main/program_services.h"
#include "shell/dialogs.h"

namespace tessaryn::shell {

class ProgramCommands {
 public:
  ProgramCommands(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher, main::ProgramStates& states,
                  main::SharedStates& shared, lifecycle::WindowControl& window, std::unique_ptr<DialogProvider> dialogs,
                  const common::Clock& clock, common::RandomSource& random, main::ProgramOptions options);
  ProgramCommands(const ProgramCommands&) = delete;
  ProgramCommands& operator=(const ProgramCommands&) = delete;

  void request_action(const std::string& action) { services_->request_action(action); }
  bool exit_requested() { return services_->exit_requested(); }

 private:
  std::unique_ptr<DialogProvider> dialogs_;
  std::unique_ptr<updating::UpdateWindow> update_window_;  // hands the installation's calls to the main thread
  // Last: it stops and joins every running command before the window and the dialogs above go.
  std::unique_ptr<main::ProgramServices> services_;
};

}  // namespace tessaryn::shell
