/*
 * Carries one action to the bank service and brings back its answer. bank_service_request takes
 * the identity, builds the body and address, sends, reads the answer up to the size cap, checks
 * the session again and parses. bank_service_call wraps it for callers that only want a good JSON
 * object and turns the other statuses into sentences. The body is put together by hand because the
 * secret must not pass through a JSON value, so the size count and the escaping writer have to
 * agree byte for byte.
 */
#include "ais_live/bank_service.h"

#include <cstdint>

#include "ais_live/live_sentences.h"
#include "app_config/app_context.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_live {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Serves as the name to erase and as the pivot of the ordering below; the literal written into
// `before` spells the same name and has to change with it.
constexpr std::string_view kSecretKey = "groupSecret";

// The bytes a JSON string's content takes in the compact form: quote, backslash and control characters
// escaped as the JSON writer does, everything else as it is.
std::size_t escaped_size(std::string_view text) {
  std::size_t n = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // These counts must match write_escaped exactly, since the buffer is sized from them. A
    // letter, a quote and the byte 0x01 give 1 + 2 + 6 = 9.
    if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') n += 2;
    else if (c < 0x20) n += 6;
    else n += 1;
  }
  return n;
}

// Returns the position after the last byte written, so calls can be chained. The caller provides
// at least escaped_size(text) bytes at `out`.
std::uint8_t* write_escaped(std::string_view text, std::uint8_t* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const char shortcut = c == '"' ? '"' : c == '\\' ? '\\' : c == '\b' ? 'b' : c == '\f' ? 'f' : c == '\n' ? 'n'
                        : c == '\r' ? 'r' : c == '\t' ? 't' : 0;
    if (shortcut != 0) {
      *out++ = '\\';
      *out++ = static_cast<std::uint8_t>(shortcut);
    } else if (c < 0x20) {
      for (const char e : {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]}) *out++ = static_cast<std::uint8_t>(e);
    } else {
      *out++ = c;
    }
  }
  return out;
}

std::uint8_t* write_text(std::string_view text, std::uint8_t* out) {
  for (const char ch : text) *out++ = static_cast<std::uint8_t>(ch);
  return out;
}

// A "read" without an account, or with a null one, asks for the account metadata only; that call
// alone gets the shorter timeout.
bool status_refresh(std::string_view action, const nlohmann::json& body) {
  if (action != "read") return false;
  const auto it = body.find("accountUid");
  return it == body.end() || it->is_null();
}

}  // namespace

SecureBytes bank_request_body(nlohmann::json body, const vault::RequestIdentity& identity) {
  if (!body.is_object()) body = nlohmann::json::object();
  // A same-named member from the caller would land in `after` and put the name in the body twice.
  body.erase(std::string(kSecretKey));
  body["groupId"] = identity.group_id;
  body["accountId"] = identity.account_id;
  body["appVersion"] = app_config::kVersion;
  // The members around the secret, in the object's byte order of names, as the compact writer spells them.
  std::string before = "{";
  std::string after;
  // A json object iterates sorted by key, so one pass splits it around the secret: accountId,
  // appVersion, bankName and groupId come before groupSecret, handle and sessionToken after it.
  for (const auto& [key, value] : body.items()) {
    const std::string member = nlohmann::json(key).dump() + ":" + value.dump();
    if (key < kSecretKey) {
      if (before.size() > 1) before += ',';
      before += member;
    } else {
      // The comma always leads here, because the secret's own member stands in front.
      after += ',';
      after += member;
    }
  }
  if (before.size() > 1) before += ',';
  before += "\"groupSecret\":\"";
  after = "\"" + after + "}";

  const std::string_view secret = identity.group_secret.view();
  // Allocated once at its final size; the three writes below fill it exactly, in the order of the
  // sum.
  SecureBytes text(before.size() + escaped_size(secret) + after.size());
  std::uint8_t* out = write_text(before, text.data());
  out = write_escaped(secret, out);
  write_text(after, out);
  return text;
}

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
  // Decided here because the body is moved away while the request is built.
  const bool refresh = status_refresh(action, body);
  common::HttpRequest request;
  {
    // sync_identity locks, checks the parent session and releases the lock before it returns.
    auto identity = vault::sync_identity(state, token);
    if (!identity) return identity.error();
    request = common::HttpRequest::json_post(bank_action_address(service, action),
                                             bank_request_body(std::move(body), *identity));
  }
  if (refresh) request.total_timeout = service.status_timeout;

  auto answer = client.send(request, common::HttpClient::NoAnswer{sentences::kTimedOut, sentences::kNoConnection,
                                                                    sentences::kUnreachable});
  if (!answer) return answer.error();
  // Read before the next line moves the answer away.
  const long status = answer->status();
  auto text = common::read_capped_response(std::move(answer).value(), kMaxServiceAnswerBytes);
  if (!text) return text.error();

  // The session may have ended during the exchange; its answer is then dropped unparsed.
  if (auto after = vault::check_parent_session(state, token); !after) return after.error();
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, false);
  // Parsing without exceptions marks bad JSON as discarded; null lets the caller still judge the
  // status.
  if (value.is_discarded()) value = nullptr;
  return ServiceAnswer{status, std::move(value)};
}

Result<nlohmann::json> bank_service_call(vault::DesktopState& state, std::string_view token,
                                         const common::HttpClient& client, const BankService& service,
                                         std::string_view action, nlohmann::json body) {
  auto answer = bank_service_request(state, token, client, service, action, std::move(body));
  if (!answer) return answer.error();
  // A 2xx answer without an object, such as a 204 with no body, falls through to kNotProcessed.
  if (answer->status >= 200 && answer->status <= 299 && answer->value.is_object()) return std::move(answer->value);
  if (answer->status == 410) return refusal(sentences::kConsentExpired);
  if (answer->status == 429) return refusal(sentences::kTooManyRequests);
  return refusal(sentences::kNotProcessed);
}

}  // namespace tessaryn::ais_live
