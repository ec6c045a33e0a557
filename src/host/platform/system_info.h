#pragma once
// What the synchronisation service is told about this computer.
#include <optional>
#include <string>

namespace tessaryn::platform {

// The running kernel's release text ("6.1.0-18-amd64"); nothing when it cannot be read.
std::optional<std::string> kernel_release();

}  // namespace tessaryn::platform
