#pragma once
#include <atomic>

namespace tessaryn::updating {

// Set while an update installation runs; one installation at a time.
struct UpdateState {
  std::atomic<bool> busy{false};
};

}  // namespace tessaryn::updating
