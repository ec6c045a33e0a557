#pragma once
// What the actions of `device_sync` share once the frame's prologue has run.
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "device_sync/sync_commands.h"
#include "device_sync/sync_config.h"

namespace tessaryn::device_sync {

struct ActionContext {
  SyncServices& services;
  std::string_view token;
  const nlohmann::json& input;

  std::uint64_t now() const { return static_cast<std::uint64_t>(common::unix_now(services.clock)); }
  Result<nlohmann::json> request(std::string_view operation, const nlohmann::json& fields) const {
    return sync_service_request(services.desktop, token, services.service, operation, fields);
  }
  // True only for the JSON value true.
  bool yes(const char* key) const {
    return input.is_object() && input.contains(key) && input[key].is_boolean() && input[key].get<bool>();
  }
  nlohmann::json member(const char* key) const {
    return input.is_object() && input.contains(key) ? input[key] : nlohmann::json(nullptr);
  }
};

// Lock, parent session, and the session is no second parent's.
Result<void> require_managing_parent(vault::DesktopState& state, std::string_view token);

// Seals the snapshot for expected + 1, sends its chunks and the commit, then stores the new agreement.
Result<void> push_sync_package(ActionContext& ctx, Config config, std::string_view snapshot, std::uint64_t expected);
// The same without storing anything: answers the committed revision (expected + 1).
Result<std::uint64_t> commit_sync_package(ActionContext& ctx, const Config& config, std::string_view snapshot,
                                          std::uint64_t expected);

Result<nlohmann::json> action_exchange(ActionContext& ctx);
Result<nlohmann::json> action_apply(ActionContext& ctx);
Result<nlohmann::json> action_invite(ActionContext& ctx);
Result<nlohmann::json> action_pending(ActionContext& ctx);
Result<nlohmann::json> action_approve(ActionContext& ctx);
Result<nlohmann::json> action_join(ActionContext& ctx);
Result<nlohmann::json> action_claim(ActionContext& ctx);
Result<nlohmann::json> action_recoveries(ActionContext& ctx);
Result<nlohmann::json> action_restore_recovery(ActionContext& ctx);

}  // namespace tessaryn::device_sync
