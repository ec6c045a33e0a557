/*
 * Passes bytes through the current user's data protection in either direction; protect_column goes
 * through dpapi_crypt and hands the result on as a plain vector.
 */
#include "vault/data_protection.h"

namespace tessaryn::vault {

Result<SecureBytes> dpapi_crypt(const platform::UserProtection& protection, std::span<const std::uint8_t> bytes,
                                bool unprotect) {
  if (unprotect) return protection.unprotect(bytes);
  auto out = protection.protect(bytes);
  if (!out) return out.error();
  // Wrapped in SecureBytes so that both directions share one return type.
  return SecureBytes(std::span<const std::uint8_t>(*out));
}

Result<std::vector<std::uint8_t>> protect_column(const platform::UserProtection& protection,
                                                 std::span<const std::uint8_t> plain) {
  auto p = dpapi_crypt(protection, plain, false);
  if (!p) return p.error();
  return std::vector<std::uint8_t>(p->span().begin(), p->span().end());
}

}  // namespace tessaryn::vault
