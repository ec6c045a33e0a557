/*
 * Hashes, generates and decodes the small values that the packages, chunk names and connection
 * records are built from. Both hash overloads end in the same byte version, so text and bytes with
 * equal content give equal names.
 */
#include "device_sync/sync_crypto.h"

#include <openssl/sha.h>

#include "common/base64.h"
#include "device_sync/sentences.h"

namespace tessaryn::device_sync {

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(bytes.data(), bytes.size(), digest);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string sha256_hex(std::string_view text) {
  return sha256_hex(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::string new_sync_id(common::RandomSource& random) {
  auto bytes = random.bytes(32);
  return sha256_hex(bytes.span());
}

std::string new_channel_key(common::RandomSource& random) {
  auto bytes = random.bytes(32);
  return common::base64_encode(bytes.span());
}

Result<std::vector<std::uint8_t>> decode_base64_bounded(std::string_view text, std::size_t max_bytes) {
  // The bound is the padded length plus one spare group of four. For 32 bytes it is 4 * 11 + 4 =
  // 48, while their text takes 44 characters.
  if (text.size() > 4 * ((max_bytes + 2) / 3) + 4) return user_error(std::string(sentences::kBase64TooLarge));
  auto bytes = common::base64_decode(text);
  if (!bytes) return user_error(std::string(sentences::kBase64Invalid));
  // The text bound is coarse: 33 bytes also fit in 44 characters, so the decoded size is checked
  // exactly.
  if (bytes->size() > max_bytes) return user_error(std::string(sentences::kBase64TooLarge));
  return std::move(*bytes);
}

std::optional<std::uint64_t> json_u64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  // A value built in code from a signed integer is stored as signed even when it is positive, so
  // it needs this second path.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(value.get<std::int64_t>());
  return std::nullopt;
}

bool is_hex64(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

}  // namespace tessaryn::device_sync
