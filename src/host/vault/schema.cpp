/*
 * Opens the installation's database and brings it to the layout the program expects. The steps
 * depend on their order: the busy wait comes first so that it covers the later statements, and the
 * migration inspects a table that the schema batch creates. The first step that fails ends the
 * opening with its own sentence.
 */
#include "vault/schema.h"

#include <string>

#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {
UserError sentence(std::string_view s) { return user_error(std::string(s)); }
}  // namespace

Result<void> prepare_schema(common::sqlite::Connection& connection) {
  // Runs at every opening: the tables use IF NOT EXISTS, and SQLite keeps the foreign_keys setting
  // per connection, not in the file.
  if (!connection.exec(kSchemaStatement).ok()) return sentence(sentences::kDatabasePrepareFailed);
  return {};
}

Result<void> migrate_profiles(common::sqlite::Connection& connection) {
  auto stmt = connection.prepare("PRAGMA table_info(profiles)");
  if (!stmt) return sentence(sentences::kMigrationCheckFailed);
  bool has_avatar = false;
  for (;;) {
    auto row = stmt->step();
    if (!row) return sentence(sentences::kMigrationCheckFailed);
    if (!*row) break;
    // Column 1 of table_info is the column's name.
    if (stmt->column_type(1) != common::sqlite::ColumnType::text) return sentence(sentences::kMigrationCheckFailed);
    if (stmt->column_text(1) == "avatar") has_avatar = true;
  }
  // New databases pass here too, since the schema creates profiles without this column. Existing
  // rows get NULL.
  if (!has_avatar && !connection.exec("ALTER TABLE profiles ADD COLUMN avatar BLOB").ok())
    return sentence(sentences::kMigrationFailed);
  return {};
}

Result<common::sqlite::Connection> open_vault_database(const std::filesystem::path& file) {
  auto connection = common::sqlite::Connection::open(file);
  if (!connection) return sentence(sentences::kDatabaseOpenFailed);
  if (!connection->set_busy_timeout(kBusyWait).ok()) return sentence(sentences::kDatabaseSettingsFailed);
  if (auto r = prepare_schema(*connection); !r) return r.error();
  if (auto r = migrate_profiles(*connection); !r) return r.error();
  return std::move(connection).value();
}

}  // namespace tessaryn::vault
