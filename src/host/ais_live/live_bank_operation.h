#pragma once
#include <atomic>

namespace tessaryn::ais_live {

// Set while one live bank action runs; a second one is refused.
struct LiveBankOperation {
  std::atomic<bool> busy{false};
};

}  // namespace tessaryn::ais_live
