#pragma once
// Child accounts: the child key and its wrap for the parent, the child's two records (projection and
// journal), the journal rules and the child's profile. Every function runs with the DesktopState lock
// held by its caller.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/desktop_state.h"
#include "vault/session.h"

namespace tessaryn::household {

inline constexpr std::string_view kProjectionKey = "__child_projection_v1";
inline constexpr std::string_view kJournalKey = "__child_journal_v1";
inline constexpr std::string_view kGrowthStoreKey = "__premium_junior-groei_v1";

// The scope of one parent-side operation on a child's records; its key is wiped when it goes.
vault::Session child_scope(std::string_view child_id, SecureBytes child_key);

// The child key out of the parent's wrap, after the ownership check (the row must name the parent).
Result<SecureBytes> unwrap_child_key(vault::VaultState& vault, const vault::Session& parent, std::string_view child_id);
// The `key_wrap` column value of a new child of the parent.
Result<std::vector<std::uint8_t>> wrap_child_key(vault::VaultState& vault, const vault::Session& parent,
                                                 std::string_view child_id, const SecureBytes& child_key);

// The projection record; "Vraag je ouder ..." when absent, "Je kinderaccount kon niet worden gelezen."
// when it holds no JSON.
Result<nlohmann::json> read_child_projection(vault::VaultState& vault, const vault::Session& scope);
// The journal record, or the default journal when absent or not JSON.
Result<nlohmann::json> read_child_journal(vault::VaultState& vault, const vault::Session& scope);
nlohmann::json default_journal();

// The (child_id, member_id) rows of the parent, in the database's order or by member id.
struct ChildLink {
  std::string child_id;
  std::string member_id;
};
struct LinkSentences {
  std::string_view prepare;  // also a failed bind
  std::string_view step;
};
Result<std::vector<ChildLink>> child_links(common::sqlite::Connection& connection, std::string_view parent_id,
                                           bool by_member, LinkSentences sentences);

// The projection of one member of the parent's stored family; the disabled projection for a member that
// is not a child of it. Reads only.
Result<nlohmann::json> build_child_projection(vault::VaultState& vault, const vault::Session& parent,
                                              std::string_view member_id);

// 1 to 100 of A-Z a-z 0-9 - _, and not one of the prototype names.
bool is_safe_item_id(std::string_view text);
// The first broken journal rule's sentence; booking dates are judged against `today`.
Result<void> validate_child_journal(const nlohmann::json& journal, std::chrono::year_month_day today);

// {profile, journal, canWrite, message} for the child's session or a child scope.
Result<nlohmann::json> build_child_profile(vault::VaultState& vault, const vault::Session& scope);

// Keys sorted, as every free-form value the host answers.
nlohmann::ordered_json to_answer(const nlohmann::json& value);

}  // namespace tessaryn::household
