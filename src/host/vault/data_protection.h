#pragma once
// The outer layer of every stored value: the current user's data protection.
#include <cstdint>
#include <span>
#include <vector>

#include "common/result.h"
#include "common/secure_bytes.h"
#include "platform/user_protection.h"

namespace tessaryn::vault {

// false: protect; true: unprotect. Either gives the bytes or the protection's sentence; an empty result
// is possible only for an empty unprotected value.
Result<SecureBytes> dpapi_crypt(const platform::UserProtection& protection, std::span<const std::uint8_t> bytes,
                                bool unprotect);

// The protected bytes of a column the database keeps (a name, a key wrap, a failure record).
Result<std::vector<std::uint8_t>> protect_column(const platform::UserProtection& protection,
                                                 std::span<const std::uint8_t> plain);

}  // namespace tessaryn::vault
