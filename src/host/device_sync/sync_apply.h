#pragma once
// The one place where synchronisation replaces a local administration: ledger, module stores, documents
// and the children's journals in one transaction, after a safety copy of the state it replaces.
#include <cstdint>
#include <string_view>

#include "common/clock.h"
#include "common/random.h"
#include "common/result.h"
#include "device_sync/sync_config.h"
#include "vault/desktop_state.h"

namespace tessaryn::device_sync {

struct ApplyRequest {
  const Config& config;
  std::string_view snapshot;        // the state to take over
  std::string_view expected_local;  // hash of the local state the user accepted to replace
  std::uint64_t revision = 0;
  bool update = true;  // false: the record is written back unchanged (restore of a copy)
};

Result<void> apply_received_administration(vault::DesktopState& state, std::string_view token,
                                           common::RandomSource& random, const common::Clock& clock,
                                           const ApplyRequest& request);

}  // namespace tessaryn::device_sync
