#pragma once
// JSON whose objects name each key once: the plain parser would silently keep the last of two, which lets a
// stored record or an answer say two things at once.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tessaryn::common {

// The document, or nothing when the text is no JSON or an object at any depth repeats a key.
std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text);

}  // namespace tessaryn::common
