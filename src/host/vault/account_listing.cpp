/*
 * Reads the profile rows into AccountSummary values and turns one summary into JSON. Names and
 * pictures are stored protected and are unprotected here one by one. Damage inside a value is
 * softened to a placeholder or a missing picture, so one unreadable name does not hide the other
 * accounts, while a column of the wrong type ends the whole listing.
 */
#include "vault/account_listing.h"

#include <string>

#include "vault/account_picture.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

using common::sqlite::ColumnType;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// The UTF-8 check matters for the JSON built later: by default the JSON library throws on invalid
// UTF-8 when it writes text out.
std::string stored_name(const platform::UserProtection& protection, std::span<const std::uint8_t> blob) {
  auto plain = dpapi_crypt(protection, blob, true);
  if (!plain || !is_valid_utf8(plain->view())) return std::string(sentences::kNameUnavailable);
  return std::string(plain->view());
}

// Only bytes that plainly are a PNG become a data URL; anything else shows as no picture.
std::optional<std::string> stored_picture(const platform::UserProtection& protection,
                                          std::span<const std::uint8_t> blob) {
  auto png = dpapi_crypt(protection, blob, true);
  if (!png) return std::nullopt;
  return avatar_data_url(png->span());
}

}  // namespace

Result<std::vector<AccountSummary>> list_local_accounts(common::sqlite::Connection& connection,
                                                        const platform::UserProtection& protection) {
  auto stmt = connection.prepare(
      "SELECT id,name,created_at,avatar,EXISTS(SELECT 1 FROM child_profiles c WHERE c.child_id=profiles.id) "
      "FROM profiles ORDER BY created_at,id");
  if (!stmt) return sentence(sentences::kAccountsLoadFailed);
  std::vector<AccountSummary> accounts;
  for (;;) {
    auto row = stmt->step();
    if (!row) return sentence(sentences::kAccountsInvalid);
    if (!*row) break;
    const ColumnType avatar_type = stmt->column_type(3);
    // SQLite can hold a value of another type than the column declares, so types are checked
    // before values are read. The avatar alone may be null, which means no picture.
    if (stmt->column_type(0) != ColumnType::text || stmt->column_type(1) != ColumnType::blob ||
        stmt->column_type(2) != ColumnType::integer || stmt->column_type(4) != ColumnType::integer ||
        (avatar_type != ColumnType::blob && avatar_type != ColumnType::null))
      return sentence(sentences::kAccountsInvalid);
    AccountSummary a;
    a.id = std::string(stmt->column_text(0));
    a.name = stored_name(protection, stmt->column_blob(1));
    a.created_at = stmt->column_int64(2);
    if (avatar_type == ColumnType::blob) a.avatar = stored_picture(protection, stmt->column_blob(3));
    // EXISTS gives 1 when child_profiles has a row for this id, and that alone makes the account a
    // child.
    a.kind = stmt->column_int64(4) != 0 ? AccountKind::child : AccountKind::adult;
    accounts.push_back(std::move(a));
  }
  return accounts;
}

nlohmann::ordered_json account_summary_json(const AccountSummary& account) {
  nlohmann::ordered_json j;
  j["id"] = account.id;
  j["name"] = account.name;
  j["createdAt"] = account.created_at;
  // The key stays in the object, with null, when there is no picture.
  j["avatar"] = account.avatar ? nlohmann::ordered_json(*account.avatar) : nlohmann::ordered_json(nullptr);
  j["kind"] = account.kind == AccountKind::child ? "child" : "adult";
  return j;
}

}  // namespace tessaryn::vault
