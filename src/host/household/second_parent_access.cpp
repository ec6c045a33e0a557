/*
 * Lets a linked second parent work in the owner's administration. It looks up the link of the
 * account in the candidate session, unwraps the owner's data key with that account's own key, then
 * swaps scope and key. The candidate is first changed after the last check, so a failure leaves it
 * as it was.
 */
#include <string>

#include "household/household.h"
#include "household/sentences.h"
#include "vault/account_listing.h"
#include "vault/associated_data.h"
#include "vault/data_protection.h"
#include "vault/sealed_blob.h"

namespace tessaryn::household {
namespace {

using common::sqlite::ColumnType;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

struct Link {
  std::string owner_id;
  std::vector<std::uint8_t> key_wrap;
  bool active = false;
};

Result<std::optional<Link>> read_link(common::sqlite::Connection& connection, std::string_view actor_id) {
  const auto failed = [] { return sentence(sentences::kHouseholdAccessReadFailed); };
  // The third column is 1 only for active=1; a stored 2 gives 0 and counts as revoked.
  auto stmt = connection.prepare("SELECT owner_id,key_wrap,active=1 FROM household_links WHERE actor_id=?");
  if (!stmt || !stmt->bind_text(1, actor_id).ok()) return failed();
  auto row = stmt->step();
  if (!row) return failed();
  // No row is a normal outcome, an account without a link, and so differs from a failed read.
  if (!*row) return std::optional<Link>();
  // SQLite converts values on reading, so a wrong type is refused before the columns are read.
  if (stmt->column_type(0) != ColumnType::text || stmt->column_type(1) != ColumnType::blob ||
      stmt->column_type(2) != ColumnType::integer)
    return failed();
  const auto wrap = stmt->column_blob(1);
  return std::optional<Link>(
      Link{std::string(stmt->column_text(0)), {wrap.begin(), wrap.end()}, stmt->column_int64(2) == 1});
}

}  // namespace

Result<void> unlock_household_access(vault::VaultState& vault, vault::Session& candidate) {
  auto link = read_link(vault.connection, candidate.scope.id);
  if (!link) return link.error();
  if (!*link) return {};
  if (!(*link)->active) return sentence(sentences::kHouseholdAccessRevoked);

  auto sealed = vault::dpapi_crypt(vault.services.protection, (*link)->key_wrap, true);
  if (!sealed) return sealed.error();
  // Needs the candidate's original key, so it must come before the wipe below.
  auto owner_key =
      vault::open_blob(candidate.data_key.span(), sealed->span(),
                       vault::household_wrap_aad((*link)->owner_id, candidate.scope.id));
  if (!owner_key) return owner_key.error();
  if (owner_key->size() != 32) return sentence(sentences::kHouseholdKeyInvalid);

  auto accounts = vault::list_local_accounts(vault.connection, vault.services.protection);
  if (!accounts) return accounts.error();
  auto owner = find_adult_account_by_id(*accounts, (*link)->owner_id);
  if (!owner) return sentence(sentences::kSharedAdministrationGone);

  // The actor is kept before the owner overwrites the scope.
  candidate.actor = candidate.scope;
  candidate.scope = std::move(*owner);
  candidate.data_key.wipe();
  candidate.data_key = std::move(*owner_key);
  return {};
}

}  // namespace tessaryn::household
