#pragma once
// The data directory's instance lock: tessaryn.instance.lock held with flock for the life of the process.
#include <filesystem>
#include <variant>

#include "platform/files.h"

namespace tessaryn::platform {

enum class LockOutcome { Held, Failed };

// The open, locked file; or Held when another process holds it; or Failed for any other failure.
// The file is created when missing and never truncated, read or written.
std::variant<UniqueFd, LockOutcome> acquire_instance_lock(const std::filesystem::path& file);

}  // namespace tessaryn::platform
