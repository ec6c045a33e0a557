#pragma once
// Optional text details of aggregator data: a failing value is left out, never an error.
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaryn::enable_banking_normalize {

// The JSON text trimmed of Unicode white space; nothing when the value is no text, is empty after
// trimming, is longer than `max_units` UTF-16 units, or holds a control below U+0020 other than TAB, LF
// and CR, or U+007F.
std::optional<std::string> clean_text(const nlohmann::json& value, std::size_t max_units);

// The elements of a list that clean to a text (at most 4000 units each), joined with one space;
// nothing when the value is not a list.
std::optional<std::string> join_remittance(const nlohmann::json& value);

}  // namespace tessaryn::enable_banking_normalize
