#include "ais_sandbox/signed_request.h"

#include <openssl/crypto.h>

#include <span>

#include "ais_sandbox/sandbox_sentences.h"
#include "common/base64.h"

namespace tessaryn::ais_sandbox {

namespace {

std::string encode(const std::string& text) {
  return common::base64url_encode(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

Result<std::string> sandbox_token(const SandboxContext& context) {
  const std::int64_t iat = common::unix_now(context.clock);
  // nlohmann's json keeps object members sorted by name, which is the order the token is written in.
  const nlohmann::json header = {{"typ", "JWT"}, {"alg", "RS256"}, {"kid", context.application_id}};
  const nlohmann::json payload = {{"iss", context.settings.token_issuer},
                                  {"aud", context.settings.token_audience},
                                  {"iat", iat},
                                  {"exp", iat + 120}};
  const std::string input = encode(header.dump()) + "." + encode(payload.dump());
  const auto signature = context.key.sign(input);
  if (!signature) return user_error(sentences::kSignFailed);
  return input + "." + common::base64url_encode(*signature);
}

Result<nlohmann::json> sandbox_signed_request(const SandboxContext& context, const SandboxRequest& request) {
  auto token = sandbox_token(context);
  if (!token) return token.error();

  common::HttpRequest http;
  http.method = request.method;
  http.url = context.settings.api_base + request.path;
  http.headers = {{"Authorization", "Bearer " + token.value()}, {"Accept", "application/json"}};
  if (request.body) {
    http.headers.push_back({"Content-Type", "application/json"});
    std::string text = request.body->dump();
    http.body = SecureBytes(std::string_view{text});
    OPENSSL_cleanse(text.data(), text.size());
  }
  auto answer = context.client.send(http, sentences::kNoAnswer);
  if (!answer) return answer.error();
  const long status = answer->status();
  if (status < 200 || status > 299) {
    return user_error(std::string(sentences::kRefusedPrefix) + std::to_string(status) + ").");
  }

  std::string body;
  bool too_large = false;
  const auto read = common::read_response_pieces(std::move(answer).value(), [&](std::string_view piece) {
    if (body.size() + piece.size() > kMaxAnswerBytes) {
      too_large = true;
      return false;
    }
    body.append(piece);
    return true;
  });
  if (too_large) return user_error(sentences::kTooLarge);
  if (!read) return user_error(sentences::kIncomplete);
  if (body.empty()) return nlohmann::json(nullptr);
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  if (parsed.is_discarded()) return user_error(sentences::kInvalidAnswer);
  return parsed;
}

}  // namespace tessaryn::ais_sandbox
