#pragma once
// The setup step's core: data directory, instance lock, database, identity, DesktopState, preferences,
// LifecycleState. The shell adds the window icon and the tray.
#include <filesystem>
#include <memory>
#include <string>

#include "app_config/app_context.h"
#include "common/clock.h"
#include "common/random.h"
#include "lifecycle/lifecycle_state.h"
#include "platform/user_protection.h"
#include "vault/desktop_state.h"

namespace tessaryn::main {

struct ProgramStates {
  std::unique_ptr<platform::UserProtection> protection;
  std::unique_ptr<vault::DesktopState> desktop;
  std::unique_ptr<lifecycle::LifecycleState> lifecycle;
};

struct SetupInputs {
  const app_config::AppContext& ctx;
  std::filesystem::path local_app_data;    // the directory that holds the data directory
  std::filesystem::path protection_key;    // the per-user protection key file
  common::RandomSource& random;
  const common::Clock& clock;
  lifecycle::MonotonicClock monotonic = [] { return std::chrono::steady_clock::now(); };
};

struct SetupOutcome {
  enum class Kind { Ready, AlreadyRunning, Failed } kind;
  ProgramStates states;
  std::string failure;  // for Failed: the sentence for the standard error stream
};

SetupOutcome setup_core(const SetupInputs& in);

}  // namespace tessaryn::main
