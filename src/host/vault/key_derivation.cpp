#include "vault/key_derivation.h"

#include <sodium.h>

#include <string>

#include "vault/account_sentences.h"

namespace tessaryn::vault {
namespace {

constexpr unsigned long long kOpsLimit = 3;
constexpr std::size_t kMemLimit = 64ull * 1024 * 1024;  // 65,536 KiB

UserError refused() { return user_error(std::string(account_sentences::kDerivationFailed)); }

}  // namespace

Result<SecureBytes> argon2id13_64mib(std::span<const std::uint8_t> credential, std::span<const std::uint8_t> salt,
                                     unsigned passes) {
  static_assert(crypto_pwhash_SALTBYTES == kDerivationSaltBytes);
  // Started once; a library that cannot start refuses every derivation.
  static const bool ready = sodium_init() >= 0;
  if (!ready || salt.size() != kDerivationSaltBytes) return refused();
  SecureBytes key(kDerivedKeyBytes);
  // libsodium takes the password as char*; the bytes are passed exactly as entered.
  if (crypto_pwhash(key.data(), key.size(), reinterpret_cast<const char*>(credential.data()), credential.size(),
                    salt.data(), passes, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
    return refused();
  return key;
}

Result<SecureBytes> Argon2idDerivation::derive(std::span<const std::uint8_t> credential,
                                               std::span<const std::uint8_t> salt) const {
  return argon2id13_64mib(credential, salt, kOpsLimit);
}

}  // namespace tessaryn::vault
