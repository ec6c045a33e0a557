#pragma once
// Saving the CSV text the insights page built to a file the user chooses. The host only checks the
// text's frame (byte order mark, size, no zero byte) and writes its bytes unchanged.
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"
#include "premium/documents.h"

namespace tessaryn::premium {

inline constexpr std::size_t kMaxReportBytes = 5'242'880;

Result<nlohmann::ordered_json> premium_report_export(PremiumFileContext& ctx, std::string_view token,
                                                     std::string_view csv);

}  // namespace tessaryn::premium
