#pragma once
// Shared by the fuzz targets: a derivation as cheap as a hash (the real one would allow a few runs a
// second), a fixed random source, and a way to say that an invariant broke.
#include <sodium.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common/random.h"
#include "vault/key_derivation.h"

namespace tessaryn::fuzz {

class CheapDerivation final : public vault::KeyDerivation {
 public:
  Result<SecureBytes> derive(std::span<const std::uint8_t> credential, std::span<const std::uint8_t> salt) const override {
    SecureBytes key(32);
    crypto_generichash(key.data(), key.size(), credential.data(), credential.size(), salt.data(), salt.size());
    return key;
  }
};

// Counting bytes: the same input always seals to the same bytes, so a crash reproduces.
class CountingRandom final : public common::RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override {
    for (auto& b : out) b = static_cast<std::uint8_t>(next_++);
  }

 private:
  std::uint8_t next_ = 1;
};

// An invariant that must hold whatever the input; breaking it is a finding like a crash.
inline void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace tessaryn::fuzz
