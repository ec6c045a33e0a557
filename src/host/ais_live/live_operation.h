#pragma once
// `ais_live`: one live bank action at a time for the open administration, through the maker's bank
// service. The connection record is loaded, the service asked, and the whole record written back after the
// answer; DesktopState is never held while the service is awaited.
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ais_live/bank_connection.h"
#include "ais_live/bank_service.h"
#include "ais_live/live_bank_operation.h"
#include "ais_live/live_checks.h"
#include "common/clock.h"
#include "common/http_client.h"
#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::ais_live {

using BrowserOpener = std::function<Result<void>(std::string_view address)>;

// Every referenced object outlives the dispatcher.
struct LiveServices {
  vault::DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  LiveBankOperation& operation;
  const common::Clock& clock;
  BankService service;
  ConsentHosts hosts{};
  BrowserOpener open_browser{};  // empty: the user's default browser
};

enum class ActionKind { status, banks, start, claim, read, cancel, disconnect };

struct LiveAction {
  ActionKind kind = ActionKind::status;
  std::string bank_name;    // start
  std::string account_uid;  // read
};

// The tagged request object; a failure carries the argument decoder's English text.
Result<LiveAction> decode_live_action(const nlohmann::json& request);

// The command body: the answer of the action or its one sentence.
Result<nlohmann::ordered_json> ais_live(LiveServices& services, std::string_view token, const nlohmann::json& request);

// The pieces the account read shares with the frame.
struct ActionContext {
  LiveServices& services;
  std::string_view token;
  const common::HttpClient& client;
  Connection connection;
  std::int64_t now() const { return common::unix_now(services.clock); }
};

}  // namespace tessaryn::ais_live
