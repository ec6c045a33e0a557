#include "shell/program_commands.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <system_error>

#include "ais_live/live_commands.h"
#include "ais_sandbox/sandbox_commands.h"
#include "household/household_commands.h"
#include "premium/documents_commands.h"
#include "premium/module_store.h"
#include "vault/account_lock.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/desktop_store.h"
#include "updating/update_commands.h"
#include "main/support_links.h"
#include "vault/snapshot_commands.h"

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

std::filesystem::path temporary_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

ProgramCommands::ProgramCommands(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher,
                                 main::ProgramStates& states, main::SharedStates& shared,
                                 lifecycle::WindowControl& window, std::unique_ptr<DialogProvider> dialogs,
                                 const common::Clock& clock, common::RandomSource& random)
    : ctx_(ctx),
      window_(window),
      states_(states),
      shared_(shared),
      dialogs_(std::move(dialogs)),
      close_{*states.lifecycle, *states.desktop, window, *shared.update, [this] { clear_session_work(); },
             [this] { return vault::bootstrap_snapshot_refresh(*states_.desktop); }},
      accounts_{*states.desktop, *states.lifecycle, *shared.backups, *shared.sandbox, *shared.sync, derivation_,
                *dialogs_, clock},
      backups_{*states.desktop, *states.lifecycle, *shared.backups, derivation_, random, *dialogs_, writer_},
      feedback_{*states.desktop, *states.lifecycle, *dialogs_, random, {states.desktop->service_base}},
      update_window_(std::make_unique<MainThreadUpdateWindow>(window, [this] { return exit_requested(); })),
      installer_(temporary_folder()),
      updates_{ctx.version, ctx.bank_test_edition, ctx.updater.public_key, updating::endpoints_from_config(ctx.updater),
               {}, *states.lifecycle, *shared.update, installer_, *update_window_},
      live_bank_{*states.desktop, *states.lifecycle, *shared.live_bank, clock,
                 {states.desktop->service_base, {.extra_ca_file = ctx.bank_service_ca_file}}},
      premium_files_{*states.desktop, *dialogs_, random, clock, derivation_},
      device_sync_{*states.desktop, *states.lifecycle, *shared.sync, clock, random,
                   {states.desktop->service_base, ctx.sync_host, {"", ctx.sync_ca_file}}},
      sandbox_{*states.desktop, *shared.sandbox, *dialogs_, dispatcher.blocking_pool(), random, clock} {
  for (const char* key : {"app", "state", "desktop"}) dispatcher.register_state(key);
  lifecycle::register_close_commands(dispatcher, close_);
  lifecycle::register_lifecycle_settings_commands(dispatcher, lifecycle_settings_);
  vault::register_snapshot_commands(dispatcher, *states.desktop, [this] { clear_session_work(); });
  vault::register_store_command(dispatcher, *states.desktop, *states.lifecycle);
  vault::register_account_commands(dispatcher, accounts_);
  backup::register_backup_commands(dispatcher, backups_);
  premium::register_premium_commands(dispatcher, *states.desktop);
  premium::register_premium_file_commands(dispatcher, premium_files_);
  feedback::register_feedback_commands(dispatcher, feedback_);
  updating::register_update_commands(dispatcher, updates_);
  ais_live::register_ais_live_commands(dispatcher, live_bank_);
  ais_sandbox::register_ais_sandbox_commands(dispatcher, sandbox_);
  household::register_household_commands(dispatcher, {*states.desktop, *states.lifecycle, derivation_, clock});
  device_sync::register_device_sync_commands(dispatcher, device_sync_);
  main::register_support_commands(dispatcher, {ctx.maker.support_mail_link, ctx.maker.support_hosts}, {});
}

ProgramCommands::~ProgramCommands() {
  if (auto slot = shared_.sandbox->slot.lock()) ais_sandbox::clear_sandbox_job(**slot);
}

void ProgramCommands::clear_session_work() {
  vault::SessionWork work{*shared_.backups, *shared_.sandbox, *shared_.sync};
  vault::clear_session_work(work);
}

}  // namespace tessaryn::shell
