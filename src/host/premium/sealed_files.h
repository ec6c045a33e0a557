#pragma once
// The coach file and the module backup: the sealed layout of the backup (49-byte header, AES-256-GCM,
// 16-byte tag) with their own magic fields, and the 49 header bytes alone as associated data. Each is
// sealed under a password chosen for that one file.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "backup/sealed_file.h"
#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/key_derivation.h"

namespace tessaryn::premium {

struct PremiumFileKind {
  backup::MagicField magic;
  std::uint32_t max_plaintext;
  std::size_t max_file_size() const { return std::size_t{max_plaintext} + backup::kSealedOverheadBytes; }
};

inline constexpr PremiumFileKind kCoachFile{backup::magic_field("TESSARYN-COACH"), 5'242'880};
inline constexpr PremiumFileKind kModuleBackupFile{backup::magic_field("TESSARYN-MODULE"), 83'886'080};

// At least 12 characters, at most 128 UTF-8 bytes, no zero byte. Never stored.
Result<void> check_share_password(std::string_view password);

// Argon2id through `derivation`; the key is wiped with its owner.
Result<SecureBytes> derive_file_key(const vault::KeyDerivation& derivation, std::string_view password,
                                    std::span<const std::uint8_t> salt);

Result<std::vector<std::uint8_t>> seal_password_file(const PremiumFileKind& kind,
                                                     const vault::KeyDerivation& derivation,
                                                     common::RandomSource& random, std::string_view password,
                                                     std::span<const std::uint8_t> plaintext);

// The header is checked before the password, and the password before any key is derived.
Result<SecureBytes> open_password_file(const PremiumFileKind& kind, const vault::KeyDerivation& derivation,
                                       std::string_view password, std::span<const std::uint8_t> file);

}  // namespace tessaryn::premium
