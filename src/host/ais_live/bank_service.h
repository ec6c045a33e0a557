#pragma once
// The client of the maker's bank service: one JSON POST per call with the installation's identity added,
// a capped answer, and the service's refusals turned into sentences. DesktopState is held only while the
// identity is added and while the session is checked again after the answer, never during the exchange.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/http_client.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/desktop_state.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_live {

inline constexpr std::size_t kMaxServiceAnswerBytes = 4'194'304;

// Where the bank service lives and how it is reached. The program passes DesktopState's base address
// ("https://host/api/tessaryn/"); the actions sit under "bank/".
struct BankService {
  std::string base;
  common::HttpSettings http{};
  std::chrono::milliseconds status_timeout{8'000};  // the metadata refresh only
};

struct ServiceAnswer {
  long status = 0;
  nlohmann::json value;  // null when the body is no JSON
};

// The body sent for an action: its fields, with `groupId`, `groupSecret`, `accountId` and `appVersion` set
// from the identity over same-named ones, as compact JSON with members in byte order. The secret goes
// straight into the wiped bytes, never into a JSON value or a text that grows.
SecureBytes bank_request_body(nlohmann::json body, const vault::RequestIdentity& identity);

// The address of one action.
std::string bank_action_address(const BankService& service, std::string_view action);

// The status and the parsed body, whatever the status; identity fields replace same-named body fields.
Result<ServiceAnswer> bank_service_request(vault::DesktopState& state, std::string_view token,
                                           const common::HttpClient& client, const BankService& service,
                                           std::string_view action, nlohmann::json body);

// As bank_service_request, and only a 2xx answer holding a JSON object passes.
Result<nlohmann::json> bank_service_call(vault::DesktopState& state, std::string_view token,
                                         const common::HttpClient& client, const BankService& service,
                                         std::string_view action, nlohmann::json body);

}  // namespace tessaryn::ais_live
