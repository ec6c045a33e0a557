#pragma once
// The sealed blob: version byte 1, a fresh 12-byte nonce, the AES-256-GCM ciphertext and its 16-byte tag.
// The associated data is not stored; the reader rebuilds it, so a blob moved to another owner or purpose
// does not open.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::vault {

inline constexpr std::uint8_t kSealedBlobVersion = 1;
inline constexpr std::size_t kSealedBlobOverhead = 1 + 12 + 16;  // a blob is plaintext + 29 bytes
inline constexpr std::size_t kSealedBlobBodyOffset = 1 + 12;

Result<std::vector<std::uint8_t>> seal_blob(common::RandomSource& random, std::span<const std::uint8_t> key,
                                            std::span<const std::uint8_t> plaintext,
                                            std::span<const std::uint8_t> aad);
// Plaintext out of wiped memory: it may be key material.
Result<SecureBytes> open_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob,
                              std::span<const std::uint8_t> aad);

// The same into the caller's buffer of plaintext + 29 (seal) or blob - 29 (open) bytes. On a failed open
// the buffer is wiped.
Result<void> seal_blob_into(common::RandomSource& random, std::span<const std::uint8_t> key,
                            std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad,
                            std::span<std::uint8_t> out);
// Checks the length and version byte only; the refusal of open_blob for a blob that is not one.
Result<void> check_blob_form(std::span<const std::uint8_t> blob);
// `out` may be exactly the ciphertext inside the blob (blob.subspan(kSealedBlobBodyOffset, n)): the blob
// then opens in place.
Result<void> open_blob_into(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob,
                            std::span<const std::uint8_t> aad, std::span<std::uint8_t> out);

}  // namespace tessaryn::vault
