#pragma once
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/guarded.h"

namespace tessaryn::ais_sandbox {

struct SandboxJob {
  std::string owner;   // session token of the session that began the job
  std::string job_id;  // UUID v4 of this run
  nlohmann::json status;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

// At most one sandbox job for the whole process. Removing a job always sets its cancel flag first.
struct SandboxState {
  Guarded<std::optional<SandboxJob>> slot;
};

// Empties a slot, cancelling the job that was in it.
inline void clear_sandbox_job(std::optional<SandboxJob>& slot) {
  if (slot) slot->cancel->store(true);
  slot.reset();
}

}  // namespace tessaryn::ais_sandbox
