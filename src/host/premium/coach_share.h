#pragma once
// A chosen part of the administration, shared read-only with a coach as a password-sealed file. The
// user first sees exactly what would be shared; the file is written only when the administration still
// gives that same content.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "premium/documents.h"

namespace tessaryn::premium {

inline constexpr std::size_t kMaxCoachRows = 10'000;

Result<nlohmann::json> build_coach_share(const nlohmann::json& administration, const nlohmann::json& selection,
                                         std::int64_t created_at);
Result<void> validate_coach_share(const nlohmann::json& content);
Result<std::vector<std::uint8_t>> seal_coach_share(const nlohmann::json& content, std::string_view password,
                                                   const vault::KeyDerivation& derivation,
                                                   common::RandomSource& random);
// SHA-256 of the content with createdAt 0, in standard base64.
std::string coach_snapshot_id(const nlohmann::json& content);

// Null password: the preview and its id. With a password: the sealed file, after the save dialog.
Result<nlohmann::ordered_json> premium_coach_export(PremiumFileContext& ctx, std::string_view token,
                                                    const nlohmann::json& selection,
                                                    const std::optional<std::string>& password);
Result<nlohmann::ordered_json> premium_coach_import(PremiumFileContext& ctx, std::string_view token,
                                                    std::string_view password);

}  // namespace tessaryn::premium
