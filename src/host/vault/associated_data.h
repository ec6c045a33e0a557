#pragma once
// Associated data of the sealed blobs: a fixed label naming the purpose, the first id, a one-byte
// separator, the second value and a fixed version suffix. The labels are part of the stored data's
// format: changing one makes every blob of that purpose unreadable.
#include <cstdint>
#include <string_view>
#include <vector>

namespace tessaryn::vault {

using Aad = std::vector<std::uint8_t>;

// The account's data key wrapped under a credential; `method` is "password" or "pin".
Aad account_wrap_aad(std::string_view profile_id, std::string_view method);
// A record body of the scope account.
Aad record_aad(std::string_view scope_profile_id, std::string_view record_key);
// A child's data key wrapped for its parent.
Aad child_wrap_aad(std::string_view parent_id, std::string_view child_id);
// The owner's data key wrapped for a second parent.
Aad household_wrap_aad(std::string_view owner_id, std::string_view second_parent_id);

}  // namespace tessaryn::vault
