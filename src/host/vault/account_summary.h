#pragma once
// One local account as the page sees it.
#include <cstdint>
#include <optional>
#include <string>

namespace tessaryn::vault {

enum class AccountKind { adult, child };

struct AccountSummary {
  std::string id;                     // version 4 UUID
  std::string name;
  std::int64_t created_at = 0;        // whole seconds since 1970
  std::optional<std::string> avatar;  // PNG data URL
  AccountKind kind = AccountKind::adult;
};

}  // namespace tessaryn::vault
