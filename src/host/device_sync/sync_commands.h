#pragma once
// `device_sync`: the one command of device synchronisation. One action at a time in the whole host; the
// desktop lock and the slot locks are never held across a service request.
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "device_sync/sync_service.h"
#include "device_sync/sync_state.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::device_sync {

// Every referenced object outlives the dispatcher.
struct SyncServices {
  vault::DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  SyncState& sync;
  const common::Clock& clock;
  common::RandomSource& random;
  SyncService service;
};

// The command body: the action's answer or its one sentence.
Result<nlohmann::ordered_json> device_sync(SyncServices& services, std::string_view token, const nlohmann::json& input);

void register_device_sync_commands(dispatch::Dispatcher& dispatcher, SyncServices& services);

}  // namespace tessaryn::device_sync
