/*
 * Puts the household overview together from the link rows, the local accounts and the activity
 * record. The links decide which parents are listed and whether a slot is free, and the accounts
 * supply the names. Reading goes by session.scope, which is the owner's for both parents, while
 * session.actor tells which of the two is asking.
 */
#include <algorithm>
#include <string>

#include "household/household.h"
#include "household/sentences.h"
#include "vault/account_listing.h"
#include "vault/record_store.h"

namespace tessaryn::household {
namespace {

using common::sqlite::ColumnType;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// The owner plus one second parent.
constexpr std::size_t kParentSlots = 2;

struct LinkRow {
  std::string actor_id;
  bool active = false;
  std::int64_t created_at = 0;
};

// Oldest link first. The comparison active=1 is done in SQL and yields an integer, or NULL for a
// NULL column; the type check then refuses the whole list, as it does for an unexpected type in
// the other two columns.
Result<std::vector<LinkRow>> links_of(common::sqlite::Connection& connection, std::string_view owner_id) {
  auto stmt = connection.prepare("SELECT actor_id,active=1,created_at FROM household_links WHERE owner_id=? ORDER BY created_at");
  if (!stmt || !stmt->bind_text(1, owner_id).ok()) return sentence(sentences::kParentsReadFailed);
  std::vector<LinkRow> rows;
  for (;;) {
    auto row = stmt->step();
    if (!row) return sentence(sentences::kParentsInvalid);
    if (!*row) break;
    if (stmt->column_type(0) != ColumnType::text || stmt->column_type(1) != ColumnType::integer ||
        stmt->column_type(2) != ColumnType::integer)
      return sentence(sentences::kParentsInvalid);
    rows.push_back({std::string(stmt->column_text(0)), stmt->column_int64(1) == 1, stmt->column_int64(2)});
  }
  return rows;
}

}  // namespace

Result<std::optional<nlohmann::ordered_json>> household_info(vault::VaultState& vault,
                                                             const vault::Session& session) {
  if (session.is_child()) return std::optional<nlohmann::ordered_json>();
  auto links = links_of(vault.connection, session.scope.id);
  if (!links) return links.error();
  auto accounts = vault::list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();

  nlohmann::ordered_json parents = nlohmann::ordered_json::array();
  std::size_t active = 0;
  for (const auto& link : *links) {
    // Counted before the account is looked up: an active link without a listed account still takes
    // a slot, although it does not appear among the parents.
    if (link.active) ++active;
    const auto account = std::find_if(accounts->begin(), accounts->end(),
                                      [&](const vault::AccountSummary& a) { return a.id == link.actor_id; });
    if (account == accounts->end()) continue;
    nlohmann::ordered_json p;
    p["accountId"] = link.actor_id;
    p["name"] = account->name;
    p["active"] = link.active;
    p["createdAt"] = link.created_at;
    parents.push_back(std::move(p));
  }

  auto stored = vault::read_profile_record(vault, session, "__household_audit_v1");
  if (!stored) return stored.error();
  nlohmann::ordered_json activity = nlohmann::ordered_json::array();
  if (*stored) {
    auto parsed = nlohmann::ordered_json::parse(**stored, nullptr, false);
    if (!parsed.is_discarded()) activity = std::move(parsed);
  }

  const bool is_owner = !session.actor;
  nlohmann::ordered_json j;
  j["ownerId"] = session.scope.id;
  j["actorId"] = session.actor ? session.actor->id : session.scope.id;
  j["isOwner"] = is_owner;
  j["parents"] = std::move(parents);
  // The 1 stands for the owner. Without an active link 1 + 0 < 2 leaves room; with one, 1 + 1 < 2
  // fails. Closed links do not count, so revoking makes a new invitation possible.
  j["canInvite"] = is_owner && 1 + active < kParentSlots;
  j["localOnly"] = true;
  j["sameComputer"] = true;
  j["activity"] = std::move(activity);
  return std::optional<nlohmann::ordered_json>(std::move(j));
}

}  // namespace tessaryn::household
