#pragma once
// Internal to the platform layer: reading one regular file, at most a cap, into memory sized from the
// file. Shared by the private-file and the chosen-file readers.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "common/secure_bytes.h"

namespace tessaryn::platform::detail {

enum class ReadFault { cannot_open, symbolic_link, missing, cannot_check, not_regular, too_large, cannot_read, grew };

// `follow_link`: a symbolic link as the last part of the name is followed instead of refused.
std::optional<ReadFault> read_bounded(const std::filesystem::path& file, std::size_t cap, std::vector<std::uint8_t>& out,
                                      bool follow_link = false);
std::optional<ReadFault> read_bounded(const std::filesystem::path& file, std::size_t cap, SecureBytes& out,
                                      bool follow_link = false);

}  // namespace tessaryn::platform::detail
