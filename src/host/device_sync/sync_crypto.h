#pragma once
// The small primitives the synchronisation shares: SHA-256 in hexadecimal, fresh ids and channel keys, and
// the bounded base64 decoding every received byte field passes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/random.h"
#include "common/result.h"

namespace tessaryn::device_sync {

// Lower-case hexadecimal SHA-256, 64 characters.
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string sha256_hex(std::string_view text);

// The SHA-256 of 32 fresh random bytes: channel, review and commit ids.
std::string new_sync_id(common::RandomSource& random);
// 32 fresh random bytes in standard base64 with padding.
std::string new_channel_key(common::RandomSource& random);

// Standard base64 with padding of at most `max_bytes` bytes. The text length is judged before decoding.
Result<std::vector<std::uint8_t>> decode_base64_bounded(std::string_view text, std::size_t max_bytes);

// A non-negative integer (never a number written with a fraction), whether it was parsed or built.
std::optional<std::uint64_t> json_u64(const nlohmann::json& value);

// True for exactly 64 characters of 0-9, a-f and A-F.
bool is_hex64(std::string_view text);

}  // namespace tessaryn::device_sync
