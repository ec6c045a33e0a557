#pragma once
#include <optional>
#include <string>

#include "app_config/app_context.h"

namespace tessaryn::main {

inline constexpr int kExitStartFailed = 101;
inline constexpr const char* kStartFailedSentence =
    "Tessaryn kon niet starten; je lokale administraties zijn niet verwijderd.";
inline constexpr std::size_t kConfigStackBytes = 8u * 1024u * 1024u;

// Builds the configuration on its own 8 MiB thread and joins it; nothing when that fails.
std::optional<app_config::AppContext> build_configuration(std::string* failure);

}  // namespace tessaryn::main
