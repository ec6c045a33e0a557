#pragma once
// Both versions side by side for the review of an exchange: counts per snapshot and a bounded list of what
// differs, in sections with the titles the page shows.
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tessaryn::device_sync {

Result<nlohmann::json> snapshot_statistics(std::string_view snapshot);
Result<nlohmann::json> snapshot_differences(std::string_view local, std::string_view remote);

// Same kind and content; 1 and 1.0 differ; member order does not matter.
bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tessaryn::device_sync
