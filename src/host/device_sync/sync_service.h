#pragma once
// The client of the maker's sync service: one JSON POST per operation to "<base>devices" with the
// installation's identity, the account id and a device description, a capped answer, and a refusal
// turned into one sentence. DesktopState is held only while the identity is read and while the session is
// checked again after the answer.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/http_client.h"
#include "common/result.h"
#include "vault/desktop_state.h"

namespace tessaryn::device_sync {

inline constexpr std::size_t kMaxSyncAnswerBytes = 1'500'000;
inline constexpr std::size_t kMaxRefusalMessageBytes = 1800;

// Where the service lives: the program's service base and the one host it may have.
struct SyncService {
  std::string base;          // https://host/api/tessaryn/
  std::string allowed_host;  // the maker's sync host
  common::HttpSettings http{};
};

// The `deviceInfo` member sent with every request.
nlohmann::json device_description(std::string_view group_id);

// The parsed JSON of a 2xx answer, whatever its type, or one sentence.
Result<nlohmann::json> sync_service_request(vault::DesktopState& state, std::string_view token,
                                            const SyncService& service, std::string_view operation,
                                            const nlohmann::json& fields);

// The refusal sentence for a non-2xx answer body (exposed for the tests of its text rules).
std::string refusal_sentence(const nlohmann::json& body);

}  // namespace tessaryn::device_sync
