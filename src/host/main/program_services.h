#pragma once
// Every command of the program wired to its states, the window and the dialogs, with the one order in
// which it can end: first the stop signal (requests and waits end at their next check), then the
// dispatcher's pools are stopped and joined while every service that a running command uses still exists,
// and only then do the services go. The states they use are made before this object and outlive it.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ais_live/live_operation.h"
#include "ais_sandbox/sandbox_commands.h"
#include "app_config/app_context.h"
#include "backup/backup_commands.h"
#include "common/clock.h"
#include "common/http_client.h"
#include "common/random.h"
#include "device_sync/sync_commands.h"
#include "dispatch/dispatch_command.h"
#include "feedback/feedback_commands.h"
#include "lifecycle/close_commands.h"
#include "lifecycle/lifecycle_settings.h"
#include "lifecycle/window_control.h"
#include "main/setup.h"
#include "main/shared_states.h"
#include "platform/autostart.h"
#include "platform/file_write.h"
#include "premium/documents.h"
#include "updating/installer_start.h"
#include "updating/update_service.h"
#include "vault/account_commands.h"
#include "vault/key_derivation.h"

namespace tessaryn::main {

// The native dialogs the commands open, as one object.
class ProgramDialogs : public vault::PictureDialog,
                       public backup::BackupDialogs,
                       public feedback::AttachmentDialog,
                       public premium::PremiumDialogs,
                       public ais_sandbox::SandboxKeyDialog {
 public:
  ~ProgramDialogs() override = default;
};

// What differs between the program, its test build and the tests.
struct ProgramOptions {
  // Set once when the program ends; every service's requests stop at their next check. Made here when null.
  std::shared_ptr<std::atomic<bool>> stop{};
  // Trust beside the system's store (the loopback test services' authority); the stop signal is added.
  common::HttpSettings http{};
  std::optional<ais_sandbox::SandboxSettings> sandbox{};  // the aggregator's own sandbox when empty
  ais_sandbox::SandboxBrowser sandbox_browser{};          // the user's default browser when empty
  const vault::KeyDerivation* derivation = nullptr;       // Argon2id when null
  std::filesystem::path installer_folder{};               // the system's temporary folder when empty
};

class ProgramServices {
 public:
  ProgramServices(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher, ProgramStates& states,
                  SharedStates& shared, lifecycle::WindowControl& window, ProgramDialogs& dialogs,
                  updating::UpdateWindow& update_window, const common::Clock& clock, common::RandomSource& random,
                  ProgramOptions options = {});
  ProgramServices(const ProgramServices&) = delete;
  ProgramServices& operator=(const ProgramServices&) = delete;
  // Stops and joins every running command (a waiting sandbox run is cancelled) before any service goes.
  ~ProgramServices();

  // A close request for the close button ("close"), the tray ("lock", "quit") or the system's exit ("quit").
  void request_action(const std::string& action) { lifecycle::request_lifecycle_action(close_, action); }
  // The system asked the program to end: true when it may end now.
  bool exit_requested() { return lifecycle::handle_exit_request(close_); }

 private:
  void clear_session_work();
  static common::HttpSettings with_stop(common::HttpSettings http, const std::shared_ptr<std::atomic<bool>>& stop);

  const app_config::AppContext& ctx_;
  dispatch::Dispatcher& dispatcher_;
  ProgramStates& states_;
  SharedStates& shared_;
  std::shared_ptr<std::atomic<bool>> stop_;
  common::HttpSettings http_;
  vault::Argon2idDerivation argon2_;
  const vault::KeyDerivation& derivation_;
  lifecycle::CloseServices close_;
  vault::AccountServices accounts_;
  backup::BackupServices backups_;
  feedback::FeedbackServices feedback_;
  updating::PassiveInstallerStarter installer_;
  updating::UpdateServices updates_;
  platform::DesktopFileRunEntry run_entry_{platform::autostart_file_from_environment()};
  platform::Autostart autostart_;
  lifecycle::LifecycleSettingsServices lifecycle_settings_;
  ais_live::LiveServices live_bank_;
  premium::PremiumFileContext premium_files_;
  device_sync::SyncServices device_sync_;
  ais_sandbox::SandboxServices sandbox_;
};

}  // namespace tessaryn::main
