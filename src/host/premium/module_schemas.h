#pragma once
// What a module's stored data may contain. The host stores nothing it has not checked here, and checks
// again on every load, so a record written by a restore or another device is held to the same rules.
// The answer is only yes or no; callers choose the sentence.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaryn::premium {

inline constexpr std::size_t kMaxDataDepth = 12;
inline constexpr std::int64_t kMaxDataNumber = 1'000'000'000'000;
inline constexpr std::size_t kMaxDataString = 200'000;
inline constexpr std::size_t kMaxDataArray = 2'000;
inline constexpr std::size_t kMaxDataMembers = 250;
inline constexpr std::size_t kMaxDataKey = 100;

// The general limits over every value below (and including) `value`, which sits `depth` levels below
// the data object (the data object itself is depth 0).
bool check_json_limits(const nlohmann::json& value, std::size_t depth);

// Whether `value` may be the data of `module_id`'s record; false for an unknown module id.
bool validate_module_data(std::string_view module_id, const nlohmann::json& value);

// The field checks, shared with other module code.
bool check_identifier(const nlohmann::json& value, std::size_t max_bytes);
// A string of at most `max_bytes` bytes without a zero byte; a required one holds some character that
// is not Unicode white space.
bool check_text_field(const nlohmann::json& value, std::size_t max_bytes, bool required);
// A document id in one of the four UUID text forms: 32 hex digits, hyphenated, braced, or "urn:uuid:"
// with the hyphenated form; hex digits in either case.
bool is_document_id(std::string_view text);

}  // namespace tessaryn::premium
