/*
 * Builds the associated data for four kinds of sealed blob through one helper, so they share a
 * single byte layout and differ by label. Sealing and opening must pass the same values in the
 * same order, since a single differing byte makes authentication fail.
 */
#include "vault/associated_data.h"

namespace tessaryn::vault {
namespace {

// Label lengths 17, 16, 19 and 19; with the separator and the suffix 21, 20, 23 and 23 fixed bytes.
constexpr std::string_view kAccountWrapLabel = "tessaryn:accounts";
constexpr std::string_view kRecordLabel = "tessaryn:records";
constexpr std::string_view kChildWrapLabel = "tessaryn:childlinks";
constexpr std::string_view kHouseholdWrapLabel = "tessaryn:households";
// Marks where the first value ends: "ab" with "c" gives "ab|c", while "a" with "bc" gives "a|bc".
// This holds as long as the first value has no '|' itself.
constexpr char kSeparator = '|';
constexpr std::string_view kSuffix = ":v1";

// Stops the build when an edit changes a label's length; a changed letter of equal length still
// compiles.
static_assert(kAccountWrapLabel.size() == 17 && kRecordLabel.size() == 16);
static_assert(kChildWrapLabel.size() == 19 && kHouseholdWrapLabel.size() == 19);

// Nothing separates the label from the first value. For the account label, "A" and "pin" the
// result is "tessaryn:accountsA|pin:v1", 17 + 1 + 1 + 3 + 3 = 25 bytes.
Aad build(std::string_view label, std::string_view first, std::string_view second) {
  Aad out;
  out.reserve(label.size() + first.size() + 1 + second.size() + kSuffix.size());
  out.insert(out.end(), label.begin(), label.end());
  out.insert(out.end(), first.begin(), first.end());
  out.push_back(static_cast<std::uint8_t>(kSeparator));
  out.insert(out.end(), second.begin(), second.end());
  out.insert(out.end(), kSuffix.begin(), kSuffix.end());
  return out;
}

}  // namespace

Aad account_wrap_aad(std::string_view profile_id, std::string_view method) {
  return build(kAccountWrapLabel, profile_id, method);
}
Aad record_aad(std::string_view scope_profile_id, std::string_view record_key) {
  return build(kRecordLabel, scope_profile_id, record_key);
}
Aad child_wrap_aad(std::string_view parent_id, std::string_view child_id) {
  return build(kChildWrapLabel, parent_id, child_id);
}
Aad household_wrap_aad(std::string_view owner_id, std::string_view second_parent_id) {
  return build(kHouseholdWrapLabel, owner_id, second_parent_id);
}

}  // namespace tessaryn::vault
