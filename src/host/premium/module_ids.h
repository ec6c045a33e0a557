#pragma once
// The six premium modules, in the order every walk over all of them follows (backup, restore, sync).
#include <array>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tessaryn::premium {

inline constexpr std::array<std::string_view, 6> kModuleIds = {
    "inzicht-plus", "documentenkluis", "abonnementenbewaker", "junior-groei", "jaarplanner", "begeleider"};

inline constexpr std::string_view kJuniorModule = "junior-groei";

// True for exactly one of the six ids, compared byte for byte.
bool is_module_id(std::string_view id);
// "Deze uitbreiding is onbekend." for anything else.
Result<void> check_module_id(std::string_view id);

// "__premium_" + id + "_v1": the module's record in the scope account's record store.
std::string module_record_key(std::string_view id);

}  // namespace tessaryn::premium
