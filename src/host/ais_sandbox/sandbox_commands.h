#pragma once
// The sandbox test of the bank connection: `ais_sandbox_begin` sets up a run (key file, the aggregator's
// pre-checks, the consent page in the browser) and leaves the rest to a background task; status and reset
// read and empty the one job slot. DesktopState is never held across a dialog, a request or a wait.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ais_sandbox/callback_listener.h"
#include "ais_sandbox/sandbox_settings.h"
#include "ais_sandbox/sandbox_state.h"
#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "common/task_pool.h"
#include "dispatch/dispatch_command.h"
#include "vault/desktop_state.h"

namespace tessaryn::ais_sandbox {

// The open-file dialog for the key: titled "Kies je Enable Banking-sandboxsleutel", one filter "PEM-sleutel"
// for *.pem. Nothing when the user closed it; an exception when it could not be shown.
class SandboxKeyDialog {
 public:
  virtual ~SandboxKeyDialog() = default;
  virtual std::optional<std::filesystem::path> pick_sandbox_key_file() = 0;
};

inline constexpr const char* kKeyDialogTitle = "Kies je Enable Banking-sandboxsleutel";
inline constexpr const char* kKeyFilterName = "PEM-sleutel";
inline constexpr const char* kKeyExtension = "pem";

using SandboxBrowser = std::function<Result<void>(std::string_view address)>;

// Every referenced object outlives the blocking pool's jobs.
struct SandboxServices {
  vault::DesktopState& desktop;
  SandboxState& jobs;
  SandboxKeyDialog& dialog;
  common::TaskPool& blocking;  // the dialog, the wait for the redirect, the result page
  common::RandomSource& random;
  const common::Clock& clock;
  SandboxSettings settings{};
  SandboxBrowser open_browser{};  // empty: the user's default browser
  std::chrono::milliseconds consent_wait = kConsentWait;
  std::chrono::milliseconds result_page_window{3000};
};


Result<nlohmann::json> ais_sandbox_begin(SandboxServices& services, std::string_view token,
                                         std::string_view application_id);
Result<nlohmann::json> ais_sandbox_status(SandboxServices& services, std::string_view token);
Result<nlohmann::json> ais_sandbox_reset(SandboxServices& services, std::string_view token);

void register_ais_sandbox_commands(dispatch::Dispatcher& dispatcher, SandboxServices& services);

}  // namespace tessaryn::ais_sandbox
