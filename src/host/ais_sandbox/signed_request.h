#pragma once
// Every call to the aggregator's sandbox API: a fresh RS256 token per request as bearer credential, one
// attempt, and the answer as JSON or one sentence.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ais_sandbox/sandbox_key.h"
#include "ais_sandbox/sandbox_settings.h"
#include "common/clock.h"
#include "common/http_client.h"
#include "common/result.h"

namespace tessaryn::ais_sandbox {

inline constexpr std::size_t kMaxAnswerBytes = 2'097'152;

// What one run signs and sends with; the key and the client are the run's own.
struct SandboxContext {
  const common::HttpClient& client;
  const SandboxKey& key;
  std::string application_id;  // lower case, canonical
  const SandboxSettings& settings;
  const common::Clock& clock;
};

struct SandboxRequest {
  std::string method = "GET";          // GET, POST or DELETE
  std::string path;                    // starts with "/", query included
  std::optional<nlohmann::json> body;  // POST only
};

// The signed token for a request made now: header.payload.signature, all base64url without padding.
Result<std::string> sandbox_token(const SandboxContext& context);

// The answer's JSON (null for an empty body) or the sentence of what went wrong.
Result<nlohmann::json> sandbox_signed_request(const SandboxContext& context, const SandboxRequest& request);

}  // namespace tessaryn::ais_sandbox
