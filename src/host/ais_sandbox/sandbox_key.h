#pragma once
// The sandbox application's RSA private key, read from the PEM text of the user's key file, and the one
// thing it is used for: RS256 signatures of the request tokens.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"

struct evp_pkey_st;

namespace tessaryn::ais_sandbox {

inline constexpr std::size_t kMaxKeyFileBytes = 16'384;

class SandboxKey {
 public:
  // RSASSA-PKCS1-v1_5 with SHA-256; as long as the modulus. Nothing when the library refuses.
  std::optional<std::vector<std::uint8_t>> sign(std::string_view input) const;

 private:
  friend Result<SandboxKey> load_sandbox_key(std::string_view pem_text);
  explicit SandboxKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;  // shared by the run's tasks, never copied out
};

// An unencrypted PKCS #8 or PKCS #1 RSA private key in PEM form, one block and nothing after it.
Result<SandboxKey> load_sandbox_key(std::string_view pem_text);

}  // namespace tessaryn::ais_sandbox
