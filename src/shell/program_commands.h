#pragma once
// Wires the core's command modules to the program's states, window and dialogs.
#include <memory>
#include <string>

#include "ais_live/live_operation.h"
#include "ais_sandbox/sandbox_commands.h"
#include "device_sync/sync_commands.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/close_commands.h"
#include "lifecycle/lifecycle_settings.h"
#include "main/setup.h"
#include "main/shared_states.h"
#include "backup/backup_commands.h"
#include "backup/backup_files.h"
#include "feedback/feedback_commands.h"
#include "premium/documents.h"
#include "shell/dialogs.h"
#include "updating/installer_start.h"
#include "updating/update_service.h"
#include "vault/account_commands.h"
#include "vault/key_derivation.h"

namespace tessaryn::shell {

class ProgramCommands {
 public:
  ProgramCommands(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher, main::ProgramStates& states,
                  main::SharedStates& shared, lifecycle::WindowControl& window, std::unique_ptr<DialogProvider> dialogs,
                  const common::Clock& clock, common::RandomSource& random);
  ProgramCommands(const ProgramCommands&) = delete;
  // Cancels a waiting sandbox run, whose task would otherwise outlive these services.
  ~ProgramCommands();
  ProgramCommands& operator=(const ProgramCommands&) = delete;

  // A close request for the close button ("close"), the tray ("lock", "quit") or the system's exit ("quit").
  void request_action(const std::string& action) { lifecycle::request_lifecycle_action(close_, action); }
  // The system asked the program to end: true when it may end now.
  bool exit_requested() { return lifecycle::handle_exit_request(close_); }

 private:
  void clear_session_work();
  const app_config::AppContext& ctx_;
  lifecycle::WindowControl& window_;
  main::ProgramStates& states_;
  main::SharedStates& shared_;
  std::unique_ptr<DialogProvider> dialogs_;
  vault::Argon2idDerivation derivation_;
  lifecycle::CloseServices close_;
  vault::AccountServices accounts_;
  backup::SystemFileWriter writer_;
  backup::BackupServices backups_;
  feedback::FeedbackServices feedback_;
  std::unique_ptr<updating::UpdateWindow> update_window_;  // hands the installation's calls to the main thread
  updating::PassiveInstallerStarter installer_;
  updating::UpdateServices updates_;
  platform::DesktopFileRunEntry run_entry_{platform::autostart_file_from_environment()};
  platform::Autostart autostart_{run_entry_, platform::running_program_path, ctx_.maker.support_email};
  lifecycle::LifecycleSettingsServices lifecycle_settings_{*states_.lifecycle, autostart_, ctx_.bank_test_edition};
  ais_live::LiveServices live_bank_;
  premium::PremiumFileContext premium_files_;
  device_sync::SyncServices device_sync_;
  ais_sandbox::SandboxServices sandbox_;
};

}  // namespace tessaryn::shell
