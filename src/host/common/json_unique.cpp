/*
 * Parses JSON with a callback that watches the keys of each open object, and gives up the whole
 * document on a repeat.
 */
#include "common/json_unique.h"

#include <set>
#include <string>
#include <vector>

namespace tessaryn::common {

std::optional<nlohmann::json> parse_json_unique_keys(std::string_view text) {
  // One set per open object, innermost last. {"a":{"a":1}} passes because each "a" lands in its
  // own set; {"a":1,"a":2} fails on the second insert.
  std::vector<std::set<std::string>> seen;
  bool duplicate = false;
  auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using E = nlohmann::json::parse_event_t;
    if (event == E::object_start) seen.emplace_back();
    if (event == E::object_end && !seen.empty()) seen.pop_back();
    if (event == E::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) duplicate = true;
    return true;
  };
  auto document = nlohmann::json::parse(text.begin(), text.end(), watch, /*allow_exceptions=*/false);
  if (duplicate || document.is_discarded()) return std::nullopt;
  return document;
}

}  // namespace tessaryn::common
