/*
 * Builds the program's command services on top of long-lived states and registers their commands
 * with the dispatcher. One atomic stop flag is copied by pointer into the HTTP settings, and those
 * settings are handed on to the services that make requests, so a single store reaches them all.
 * The constructor runs from shared pieces (flag, HTTP settings, key derivation) to services to
 * registration. The destructor raises the flag, clears the sandbox job and shuts the dispatcher
 * down before a member is destroyed.
 */
#include "main/program_services.h"

#include <system_error>

#include "ais_live/live_commands.h"
#include "household/household_commands.h"
#include "main/support_links.h"
#include "premium/documents_commands.h"
#include "platform/installer.h"
#include "premium/module_store.h"
#include "updating/update_commands.h"
#include "vault/account_lock.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/desktop_store.h"
#include "vault/snapshot_commands.h"

namespace tessaryn::main {
namespace {

// Uses the error_code form so that an unusable temporary directory gives /tmp instead of an
// exception out of the constructor.
std::filesystem::path temporary_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

ais_sandbox::SandboxSettings sandbox_settings(const ProgramOptions& options, const common::HttpSettings& http) {
  ais_sandbox::SandboxSettings settings = options.sandbox.value_or(ais_sandbox::SandboxSettings{});
  // Replaces the whole HTTP part, even when the caller supplied sandbox settings. Otherwise the
  // sandbox could run with settings that lack the program's stop flag.
  settings.http = http;
  return settings;
}

// A service's own extra authority (a test double's) in place of the program's.
common::HttpSettings with_authority(common::HttpSettings http, const std::string& ca_file) {
  // `http` is this call's own copy, so the extra authority applies to one service and leaves the
  // shared http_ as it was. An empty path keeps the program's own setting.
  if (!ca_file.empty()) http.extra_ca_file = ca_file;
  return http;
}

}  // namespace

// Static because it runs in the initialiser list, where http_ itself is still being made. The
// settings share ownership of the flag, so a copy of them keeps it alive.
common::HttpSettings ProgramServices::with_stop(common::HttpSettings http,
                                                const std::shared_ptr<std::atomic<bool>>& stop) {
  http.stop = stop;
  return http;
}

// Members are initialised in the order the class declares them, not the order of this list. Keep
// stop_ before http_, argon2_ before derivation_, run_entry_ before autostart_, and these before
// the services that take them. derivation_ is a reference: without an option it points at this
// object's own argon2_, and with one the caller's derivation must outlive this object. The lambdas
// in close_ capture `this`, which is another reason why the object cannot be copied.
ProgramServices::ProgramServices(const app_config::AppContext& ctx, dispatch::Dispatcher& dispatcher,
                                 ProgramStates& states, SharedStates& shared, lifecycle::WindowControl& window,
                                 ProgramDialogs& dialogs, updating::UpdateWindow& update_window,
                                 const common::Clock& clock, common::RandomSource& random, ProgramOptions options)
    : ctx_(ctx),
      dispatcher_(dispatcher),
      states_(states),
      shared_(shared),
      stop_(options.stop ? options.stop : std::make_shared<std::atomic<bool>>(false)),
      http_(with_stop(options.http, stop_)),
      derivation_(options.derivation ? *options.derivation : static_cast<const vault::KeyDerivation&>(argon2_)),
      close_{*states.lifecycle, *states.desktop, window, *shared.update, [this] { clear_session_work(); },
             [this] { return vault::bootstrap_snapshot_refresh(*states_.desktop); }},
      accounts_{*states.desktop, *states.lifecycle, *shared.backups, *shared.sandbox, *shared.sync, derivation_,
                dialogs, clock},
      backups_{*states.desktop, *states.lifecycle, *shared.backups, derivation_, random, dialogs,
               platform::system_write_steps()},
      feedback_{*states.desktop, *states.lifecycle, dialogs, random, {states.desktop->service_base, http_}},
      installer_(options.installer_folder.empty() ? temporary_folder() : options.installer_folder),
      updates_{ctx.version, ctx.bank_test_edition, ctx.updater.public_key, updating::endpoints_from_config(ctx.updater),
               http_, *states.lifecycle, *shared.update, installer_, update_window},
      autostart_{run_entry_, platform::running_program_path, ctx.maker.support_email},
      lifecycle_settings_{*states.lifecycle, autostart_, ctx.bank_test_edition},
      live_bank_{*states.desktop, *states.lifecycle, *shared.live_bank, clock,
                 {states.desktop->service_base, with_authority(http_, ctx.bank_service_ca_file)}},
      premium_files_{*states.desktop, dialogs, random, clock, derivation_},
      device_sync_{*states.desktop, *states.lifecycle, *shared.sync, clock, random,
                   {states.desktop->service_base, ctx.sync_host, with_authority(http_, ctx.sync_ca_file)}},
      sandbox_{*states.desktop, *shared.sandbox, dialogs, dispatcher.blocking_pool(), random, clock,
               sandbox_settings(options, http_), options.sandbox_browser} {
  // Where the Windows installer cannot be started, the update service is given the page from which
  // the user can download the new version.
  if (!platform::kStartsWindowsInstaller) updates_.download_page = ctx.maker.download_page;
  for (const char* key : {"app", "state", "desktop"}) dispatcher.register_state(key);
  lifecycle::register_close_commands(dispatcher, close_);
  lifecycle::register_lifecycle_settings_commands(dispatcher, lifecycle_settings_);
  // Uses the same clearing step as close_, so both routes drop the same session work.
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
  register_support_commands(dispatcher, {ctx.maker.support_mail_link, ctx.maker.support_hosts}, {});
}

// Commands may still be running on the dispatcher's pools here, so the order of the three steps
// matters. Joining first would mean waiting for requests that nobody has told to stop.
ProgramServices::~ProgramServices() {
  // Requests, downloads and the consent wait end at their next check ...
  stop_->store(true);
  // `slot` lasts only for this statement. It is gone before shut_down starts to wait, so it is not
  // held against a command that needs the slot in order to finish.
  if (auto slot = shared_.sandbox->slot.lock()) ais_sandbox::clear_sandbox_job(**slot);
  // ... and every command still running finishes while the services below it still exist. Queued
  // commands that have not started are dropped: the program is ending.
  dispatcher_.shut_down();
}

// Covers backups, sandbox and sync. The update and live bank states are not passed on, so this
// step leaves them alone.
void ProgramServices::clear_session_work() {
  vault::SessionWork work{*shared_.backups, *shared_.sandbox, *shared_.sync};
  vault::clear_session_work(work);
}

}  // namespace tessaryn::main
