#include "ais_live/bank_service.h"

#include <openssl/crypto.h>

#include "ais_live/live_sentences.h"
#include "app_config/app_context.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_live {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// The body holds the installation's secret; its text is wiped however the exchange ends.
struct WipedText {
  std::string text;
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

bool status_refresh(std::string_view action, const nlohmann::json& body) {
  if (action != "read") return false;
  const auto it = body.find("accountUid");
  return it == body.end() || it->is_null();
}

}  // namespace

std::string bank_action_address(const BankService& service, std::string_view action) {
  std::string address = service.base;
  if (address.empty() || address.back() != '/') address += '/';
  address += "bank/";
  address += action;
  return address;
}

Result<ServiceAnswer> bank_service_request(vault::DesktopState& state, std::string_view token,
                                           const common::HttpClient& client, const BankService& service,
                                           std::string_view action, nlohmann::json body) {
  if (!body.is_object()) body = nlohmann::json::object();
  const bool refresh = status_refresh(action, body);
  common::HttpRequest request;
  {
    // sync_identity locks, checks the parent session and releases the lock before it returns.
    auto identity = vault::sync_identity(state, token);
    if (!identity) return identity.error();
    WipedText secret;
    secret.text = std::string(identity->group_secret.view());
    body["groupId"] = identity->group_id;
    body["groupSecret"] = secret.text;
    body["accountId"] = identity->account_id;
    body["appVersion"] = app_config::kVersion;
    request = common::HttpRequest::json_post(bank_action_address(service, action), body.dump());
    // The copy inside the JSON value goes with it; wipe it first.
    auto& inner = body["groupSecret"].get_ref<std::string&>();
    OPENSSL_cleanse(inner.data(), inner.size());
  }
  struct WipeBody {
    common::HttpRequest& r;
    ~WipeBody() {
      if (!r.body.empty()) OPENSSL_cleanse(r.body.data(), r.body.size());
    }
  } wipe{request};
  if (refresh) request.total_timeout = service.status_timeout;

  auto answer = client.send(request, common::HttpClient::NoAnswer{sentences::kTimedOut, sentences::kNoConnection,
                                                                    sentences::kUnreachable});
  if (!answer) return answer.error();
  const long status = answer->status();
  auto text = common::read_capped_response(std::move(answer).value(), kMaxServiceAnswerBytes);
  if (!text) return text.error();

  if (auto after = vault::check_parent_session(state, token); !after) return after.error();
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded()) value = nullptr;
  return ServiceAnswer{status, std::move(value)};
}

Result<nlohmann::json> bank_service_call(vault::DesktopState& state, std::string_view token,
                                         const common::HttpClient& client, const BankService& service,
                                         std::string_view action, nlohmann::json body) {
  auto answer = bank_service_request(state, token, client, service, action, std::move(body));
  if (!answer) return answer.error();
  if (answer->status >= 200 && answer->status <= 299 && answer->value.is_object()) return std::move(answer->value);
  if (answer->status == 410) return refusal(sentences::kConsentExpired);
  if (answer->status == 429) return refusal(sentences::kTooManyRequests);
  return refusal(sentences::kNotProcessed);
}

}  // namespace tessaryn::ais_live
