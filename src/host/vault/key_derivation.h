#pragma once
// Turning a password or PIN into a 32-byte key. Behind an interface so that most tests can use a cheap
// derivation; the program always uses Argon2id.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::vault {

inline constexpr std::size_t kDerivationSaltBytes = 16;
inline constexpr std::size_t kDerivedKeyBytes = 32;

class KeyDerivation {
 public:
  virtual ~KeyDerivation() = default;
  // 32 bytes from the credential's bytes exactly as entered and a 16-byte salt; the derivation's sentence
  // when it refuses. Any thread may call it.
  virtual Result<SecureBytes> derive(std::span<const std::uint8_t> credential,
                                     std::span<const std::uint8_t> salt) const = 0;
};

// Argon2id version 0x13 with 65,536 KiB and one lane, the given number of passes and a salt of
// crypto_pwhash's size. The one place the library is called; every derivation of the program goes here.
Result<SecureBytes> argon2id13_64mib(std::span<const std::uint8_t> credential, std::span<const std::uint8_t> salt,
                                     unsigned passes);

// Argon2id version 0x13: 65,536 KiB, 3 passes, 1 lane, no secret and no associated data.
class Argon2idDerivation final : public KeyDerivation {
 public:
  Result<SecureBytes> derive(std::span<const std::uint8_t> credential,
                             std::span<const std::uint8_t> salt) const override;
};

}  // namespace tessaryn::vault
