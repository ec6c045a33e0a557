// The child-account parts the account store calls. Child accounts cannot be created yet, so there is
// nothing to refresh, show or include.
#include "household/household.h"

namespace tessaryn::household {

Result<void> refresh_child_projections(vault::DesktopState&, vault::VaultState&, const vault::Session&) {
  return {};
}

Result<std::optional<nlohmann::ordered_json>> child_profile(vault::VaultState&, const vault::Session&) {
  return std::optional<nlohmann::ordered_json>();
}

Result<std::string> add_child_snapshots(vault::VaultState&, const vault::Session&, std::string_view ledger) {
  return std::string(ledger);
}

}  // namespace tessaryn::household
