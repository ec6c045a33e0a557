#include "vault/data_protection.h"

namespace tessaryn::vault {

Result<SecureBytes> dpapi_crypt(const platform::UserProtection& protection, std::span<const std::uint8_t> bytes,
                                bool unprotect) {
  if (unprotect) return protection.unprotect(bytes);
  auto out = protection.protect(bytes);
  if (!out) return out.error();
  return SecureBytes(std::span<const std::uint8_t>(*out));
}

}  // namespace tessaryn::vault
