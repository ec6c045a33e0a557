#pragma once
// The open session: what makes an account unlocked. At most one per process; nothing of it is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/random.h"
#include "common/secure_bytes.h"
#include "vault/account_summary.h"

namespace tessaryn::vault {

inline constexpr std::size_t kSessionTokenLength = 43;

// A file picked for a feedback message; lives only as long as the session that picked it.
struct FeedbackAttachment {
  std::string id;    // version 4 UUID
  std::string name;  // cleaned file name
  std::string mime;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> bytes;
};

struct Session {
  AccountSummary scope;                // whose administration is open (for a second parent: the owner's)
  std::string token;                   // 43 characters
  SecureBytes data_key;                // 32 bytes, of `scope`
  std::vector<FeedbackAttachment> feedback_attachments;
  std::optional<AccountSummary> actor;  // a second parent's own account

  bool is_child() const { return scope.kind == AccountKind::child; }
};

// 32 random bytes as unpadded base64url.
std::string make_session_token(common::RandomSource& random);

}  // namespace tessaryn::vault
