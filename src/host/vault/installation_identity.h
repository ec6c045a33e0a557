#pragma once
// The installation's identity towards the maker's services: made once, kept protected, never replaced.
#include <string>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "common/sqlite.h"
#include "platform/user_protection.h"

namespace tessaryn::vault {

struct Device {
  std::string group_id;      // version 4 UUID, lower case
  SecureBytes group_secret;  // the 43-character unpadded base64url text of 32 random bytes
};

// Loads the stored identity; creates and stores one when there is none. A stored identity that cannot be
// read is reported and left exactly as it is.
Result<Device> load_installation_identity(common::sqlite::Connection& connection,
                                          const platform::UserProtection& protection, common::RandomSource& random);
Result<Device> create_installation_identity(common::sqlite::Connection& connection,
                                            const platform::UserProtection& protection,
                                            common::RandomSource& random);

}  // namespace tessaryn::vault
