/*
 * Makes session tokens: 256 random bits at 6 per character give 43 characters, matching
 * kSessionTokenLength.
 */
#include "vault/session.h"

#include "common/base64.h"

namespace tessaryn::vault {

std::string make_session_token(common::RandomSource& random) {
  const SecureBytes raw = random.bytes(32);
  return common::base64url_encode(raw.span());
}

}  // namespace tessaryn::vault
