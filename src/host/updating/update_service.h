#pragma once
// The self-update's two operations, `desktop_update_check` and `desktop_update_install`, and what they
// work with. Both run on worker threads; UpdateState admits one installation at a time.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_config/app_context.h"
#include "common/http_client.h"
#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "updating/update_progress.h"
#include "updating/update_state.h"
#include "updating/updater.h"

namespace tessaryn::updating {

inline constexpr std::size_t kMaxFeedBytes = 65'536;
inline constexpr std::chrono::seconds kFeedTimeout{15};
inline constexpr std::chrono::seconds kInstallerTimeout{180};
inline constexpr std::size_t kMaxSignatureBytes = 4'096;
inline constexpr std::size_t kMaxStatusNotes = 10'000;  // scalar values
inline constexpr std::size_t kMaxStatusDate = 80;       // scalar values

struct UpdateEndpoints {
  std::string feed_address;  // https://{update host}/updates/windows-x86_64.json
  std::string update_host;   // the only host an installer is accepted from
  // Where an accepted installer address is fetched: that address itself in the program; tests point it at
  // their loopback service.
  std::function<std::string(const std::string&)> fetch_address = [](const std::string& a) { return a; };
};

// The feed address of this build and its host.
UpdateEndpoints endpoints_from_config(const app_config::UpdaterConfig& updater);

struct UpdateServices {
  std::string current_version;
  bool bank_test_edition = false;
  std::string public_key;  // base64 of a minisign public key file
  UpdateEndpoints endpoints;
  common::HttpSettings http;
  lifecycle::LifecycleState& lifecycle;
  UpdateState& update;
  InstallerStarter& starter;
  UpdateWindow& window;
  SteadyNow now = [] { return std::chrono::steady_clock::now(); };
  // Set when this build cannot start the offered (Windows) installer: the check offers this page instead,
  // and an installation stops before anything is downloaded.
  std::optional<std::string> download_page{};
};

struct FoundUpdate {
  OfferedUpdate offer;
  nlohmann::json manifest;  // the status reads `pub_date` from it
};

// The feed request and its checks: nothing when there is no update.
Result<std::optional<FoundUpdate>> fetch_update(const UpdateServices& services);

// The feed's own checks on its body: the manifest, the offered version, the installer address and the
// signature's size. Nothing when nothing newer is offered.
Result<std::optional<FoundUpdate>> read_update_feed(std::string_view body, const std::string& current_version,
                                                    const std::string& public_key, const std::string& update_host);

// The UpdateStatus of a finished check, as desktop_update_check answers it.
nlohmann::ordered_json update_check_status(const std::string& current_version,
                                           const Result<std::optional<FoundUpdate>>& found,
                                           const std::optional<std::string>& download_page);

// The UpdateStatus object; never a failure. With a download page, an `available` status also carries the
// `message` that this build cannot start the installer and the page as `downloadPage`.
nlohmann::ordered_json desktop_update_check(UpdateServices& services);

// Nothing once the installer was started (the program then ends), or the failure's sentence.
Result<void> desktop_update_install(UpdateServices& services, const std::string& expected_version);

}  // namespace tessaryn::updating
