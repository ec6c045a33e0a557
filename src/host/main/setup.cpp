/*
 * Takes the program from a bare directory to a complete set of states, or to a reason why it
 * cannot start. Each step depends on the one before it: the directory holds the lock, the lock
 * guards the database, and the database supplies the identity. Ownership gathers in ProgramStates,
 * which is handed out only when everything has succeeded.
 */
#include "main/setup.h"

#include "household/household.h"
#include "lifecycle/window_preferences.h"
#include "platform/instance_lock.h"
#include "vault/installation_identity.h"
#include "vault/schema.h"

namespace tessaryn::main {

namespace {

SetupOutcome failed(std::string sentence) { return {SetupOutcome::Kind::Failed, {}, std::move(sentence)}; }

}  // namespace

SetupOutcome setup_core(const SetupInputs& in) {
  const auto data_dir = in.local_app_data / in.ctx.identifier;
  if (platform::create_private_directories(data_dir)) return failed("De lokale gegevensmap kon niet worden gemaakt.");

  // Taken before the database is opened, so a second process stops here without touching the first
  // one's data.
  auto lock = platform::acquire_instance_lock(data_dir / "tessaryn.instance.lock");
  if (auto* outcome = std::get_if<platform::LockOutcome>(&lock)) {
    // Not an error, so the failure sentence stays empty and the caller must look at `kind`.
    if (*outcome == platform::LockOutcome::Held) return {SetupOutcome::Kind::AlreadyRunning, {}, {}};
    return failed(
        "Tessaryn kon de lokale gegevensmap niet exclusief openen. Controleer de toegang tot je eigen "
        "Windows-account.");
  }
  // From here on a failure closes the lock again with `lock` going out of scope.
  auto connection = vault::open_vault_database(data_dir / vault::kDatabaseFileName);
  if (!connection) return failed(connection.error().message);
  if (auto r = household::create_child_profiles_table(*connection); !r) return failed(r.error().message);
  if (auto r = household::create_household_links_table(*connection); !r) return failed(r.error().message);

  ProgramStates states;
  // Made first because the identity and the vault services below use it by reference. It lives on
  // the heap, so that reference stays valid when `states` is moved to the caller.
  states.protection = std::make_unique<platform::UserProtection>(in.protection_key, in.random);
  auto identity = vault::load_installation_identity(*connection, *states.protection, in.random);
  if (!identity) return failed(identity.error().message);

  vault::VaultState vault_state{std::nullopt, std::move(identity.value()), std::move(connection.value()),
                                vault::VaultServices{in.random, in.clock, *states.protection}};
  // The lock's descriptor moves into DesktopState, so returning from this function no longer
  // releases it.
  states.desktop = std::make_unique<vault::DesktopState>(in.ctx.service_base, data_dir,
                                                         std::move(std::get<platform::UniqueFd>(lock)),
                                                         std::move(vault_state));
  // A bad preference file does not stop the start: the reading returns quit with a warning, and
  // that goes into the lifecycle state.
  states.lifecycle = std::make_unique<lifecycle::LifecycleState>(
      data_dir, lifecycle::read_window_preferences(data_dir), in.random, in.monotonic);
  return {SetupOutcome::Kind::Ready, std::move(states), {}};
}

}  // namespace tessaryn::main
