// The children's journals copied into an administration that leaves the computer.
#include <string>

#include "household/child_accounts.h"
#include "household/household.h"
#include "household/sentences.h"

namespace tessaryn::household {
namespace {

using json = nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// Entries that are not objects are skipped, and an id or role of another type simply does not
// match. The role must be child, so a member who kept the id but changed role is not counted.
bool is_child_member(const json& family, std::string_view member_id) {
  const auto members = family.find("members");
  if (members == family.end() || !members->is_array() || members->empty()) return false;
  for (const auto& m : *members) {
    if (!m.is_object()) continue;
    const auto id = m.find("id");
    const auto role = m.find("role");
    if (id != m.end() && *id == member_id && role != m.end() && *role == "child") return true;
  }
  return false;
}

}  // namespace

// A ledger without an object at settings.family is returned unchanged, character for character.
// Otherwise the text is written anew from the parsed value, with object keys in sorted order and
// the original spacing lost.
Result<std::string> add_child_snapshots(vault::VaultState& vault, const vault::Session& session,
                                        std::string_view ledger) {
  json administration = json::parse(ledger, nullptr, false);
  if (administration.is_discarded()) return sentence(sentences::kBackupLedgerInvalid);
  if (!administration.is_object()) return std::string(ledger);
  const auto settings = administration.find("settings");
  if (settings == administration.end() || !settings->is_object()) return std::string(ledger);
  const auto family = settings->find("family");
  if (family == settings->end() || !family->is_object()) return std::string(ledger);

  // Starts from the entries already present; a childSnapshots member that is not an array is
  // dropped and replaced.
  json snapshots = json::array();
  if (const auto existing = family->find("childSnapshots"); existing != family->end() && existing->is_array())
    snapshots = *existing;

  auto links = child_links(vault.connection, session.scope.id, false,
                           {sentences::kChildrenNotIncluded, sentences::kChildAccountsReadFailed});
  if (!links) return links.error();
  const auto today = local_today(vault.services.clock);
  for (const auto& link : *links) {
    // A member who left the family keeps whatever entry the administration already had.
    if (!is_child_member(*family, link.member_id)) continue;
    auto key = unwrap_child_key(vault, session, link.child_id);
    if (!key) return key.error();
    const vault::Session scope = child_scope(link.child_id, std::move(key).value());
    auto journal = read_child_journal(vault, scope);
    if (!journal) return journal.error();
    // One journal that fails validation fails the whole call, so no administration comes back with
    // a child silently left out.
    if (auto valid = validate_child_journal(*journal, today); !valid) return valid.error();
    // Removes every older entry of this member before adding the fresh one, so repeated runs do
    // not pile up duplicates. With entries for m1 and m2, updating m1 gives the order m2, m1.
    json kept = json::array();
    for (auto& entry : snapshots)
      if (!(entry.is_object() && entry.contains("memberId") && entry["memberId"] == link.member_id))
        kept.push_back(std::move(entry));
    kept.push_back(json{{"journal", std::move(*journal)}, {"memberId", link.member_id}});
    snapshots = std::move(kept);
  }
  (*family)["childSnapshots"] = std::move(snapshots);
  return administration.dump();
}

}  // namespace tessaryn::household
