#pragma once
// One JSON record per premium module in the scope account's record store: {data, revision}, saved only
// by a caller that names the revision it last read.
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "dispatch/dispatch_command.h"
#include "vault/desktop_state.h"
#include "vault/session.h"

namespace tessaryn::premium {

inline constexpr std::size_t kMaxModuleDataBytes = 1'048'576;

// Rewrites the children's projections after a junior-groei write; household::refresh_child_projections
// in the program, a seam for the tests.
using ProjectionRefresh =
    std::function<Result<void>(vault::DesktopState&, vault::VaultState&, const vault::Session&)>;
ProjectionRefresh default_projection_refresh();

// The stored value of `key` as any JSON value; a missing record reads as {data: {}, revision: 0} and is
// not written. "De lokale uitbreidingsgegevens zijn beschadigd." for a body that is no JSON.
Result<nlohmann::json> read_module_store(vault::VaultState& vault, const vault::Session& session,
                                         std::string_view key);

// Writes the record compactly with sorted keys; for junior-groei then refreshes the projections.
// Runs inside the caller's transaction, with `vault` being `state`'s locked vault.
Result<void> write_module_store(vault::DesktopState& state, vault::VaultState& vault, const vault::Session& session,
                                std::string_view module_id, const nlohmann::json& record,
                                const ProjectionRefresh& refresh);

struct PremiumDataRequest {
  std::string_view session_token;
  std::string_view module_id;
  std::string_view operation;
  std::optional<std::uint64_t> expected;
  const nlohmann::json* data = nullptr;  // null or absent: missing
};

// The command: module id, lock held to the end, parent session, then load or save.
Result<nlohmann::ordered_json> premium_data(vault::DesktopState& state, const PremiumDataRequest& request,
                                            const ProjectionRefresh& refresh);

void register_premium_commands(dispatch::Dispatcher& dispatcher, vault::DesktopState& state,
                               ProjectionRefresh refresh = default_projection_refresh());

}  // namespace tessaryn::premium
