#pragma once
// The sync package: a snapshot gzipped, sealed with the channel key for one channel, revision and engine
// version, cut into 1 MiB chunks named by their hashes, described by a plain manifest.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "device_sync/sync_config.h"

namespace tessaryn::device_sync {

inline constexpr std::string_view kPackageFormat = "TessarynSync/2";
inline constexpr std::size_t kChunkBytes = 1'048'576;
inline constexpr std::size_t kMaxPackageBytes = 104'857'600;
inline constexpr std::size_t kMaxInflatedBytes = 201'330'688;

struct SealedPackage {
  nlohmann::json manifest;
  std::vector<std::uint8_t> bytes;
};

std::string package_associated_data(std::string_view channel_id, std::uint64_t revision);
// The 32-byte key of a channel key text.
Result<SecureBytes> channel_cipher(std::string_view key_text);
// Consecutive pieces of kChunkBytes, the last one shorter.
std::vector<std::span<const std::uint8_t>> package_chunks(std::span<const std::uint8_t> bytes);

Result<SealedPackage> seal_sync_package(common::RandomSource& random, const Config& config, std::uint64_t revision,
                                        std::string_view snapshot, std::string_view commit_id);
// The checked snapshot text.
Result<std::string> open_sync_package(const Config& config, const nlohmann::json& manifest,
                                      std::span<const std::uint8_t> bytes, std::string_view commit_id);

}  // namespace tessaryn::device_sync
