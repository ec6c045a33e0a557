#include "vault/schema.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::TempDir;

// Numbers come back as text too, hence comparisons with strings such as "5000". EXPECT is used
// because gtest's ASSERT macros work only in functions returning void.
std::string pragma_text(common::sqlite::Connection& c, const char* sql) {
  auto s = c.prepare(sql);
  EXPECT_TRUE(s);
  EXPECT_TRUE(*s->step());
  return std::string(s->column_text(0));
}

std::vector<std::string> columns(common::sqlite::Connection& c, const char* table) {
  auto s = c.prepare(std::string("PRAGMA table_info(") + table + ")");
  EXPECT_TRUE(s);
  std::vector<std::string> out;
  while (*s->step()) out.emplace_back(s->column_text(1));
  return out;
}

TEST(Schema, AFreshDatabaseHasTheTablesSettingsAndPrivateFiles) {
  TempDir dir;
  ::umask(022);
  auto c = open_vault_database(dir.path() / kDatabaseFileName);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(pragma_text(*c, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma_text(*c, "PRAGMA synchronous"), "2") << "FULL";
  // Foreign keys, busy timeout and synchronous level belong to a connection rather than the file,
  // so they must be read on the connection that was returned.
  EXPECT_EQ(pragma_text(*c, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(pragma_text(*c, "PRAGMA busy_timeout"), "5000");

  EXPECT_EQ(columns(*c, "device_metadata"), (std::vector<std::string>{"key", "body"}));
  EXPECT_EQ(columns(*c, "profiles"), (std::vector<std::string>{"id", "name", "created_at", "password_wrap", "pin_wrap",
                                                               "failures", "avatar"}));
  EXPECT_EQ(columns(*c, "profile_records"), (std::vector<std::string>{"profile_id", "key", "body", "updated_at"}));
  // The indexes SQLite makes itself for primary keys have NULL in sql, so only explicitly created
  // ones count here.
  EXPECT_EQ(pragma_text(*c, "SELECT count(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL"), "0")
      << "no indexes beyond the primary keys";

  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / kDatabaseFileName).c_str(), &st), 0);
  // With umask 022 SQLite's default would give 0644, so 0600 shows that the opening code narrows
  // the mode itself.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Schema, AnOldDatabaseGainsAvatarWithNullInEveryRow) {
  TempDir dir;
  const auto file = dir.path() / kDatabaseFileName;
  {
    // Connection::open bypasses the vault's own set-up, so the table keeps its six old columns.
    // The block closes this connection before the file is opened again.
    auto old = common::sqlite::Connection::open(file);
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->exec("CREATE TABLE profiles(id TEXT PRIMARY KEY,name BLOB NOT NULL,created_at INTEGER NOT NULL,"
                          "password_wrap BLOB NOT NULL,pin_wrap BLOB NOT NULL,failures BLOB NOT NULL);"
                          "INSERT INTO profiles VALUES('a',X'01',1,X'02',X'03',X'04');"
                          "INSERT INTO profiles VALUES('b',X'01',2,X'02',X'03',X'04');")
                    .ok());
  }
  auto c = open_vault_database(file);
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(columns(*c, "profiles").back(), "avatar");
  EXPECT_EQ(pragma_text(*c, "SELECT count(*) FROM profiles WHERE avatar IS NULL"), "2");
  EXPECT_EQ(pragma_text(*c, "SELECT count(*) FROM profiles"), "2");

  // A database that already has the column is left as it is.
  ASSERT_TRUE(migrate_profiles(*c));
  // Six old columns plus avatar make seven; a second migration must not try to add the column
  // again.
  EXPECT_EQ(columns(*c, "profiles").size(), 7u);
}

TEST(Schema, FailuresGiveTheirSentences) {
  TempDir dir;
  auto not_a_file = open_vault_database(dir.path());
  ASSERT_FALSE(not_a_file);
  EXPECT_EQ(not_a_file.error().message, std::string(sentences::kDatabaseOpenFailed));

  const auto garbage = dir.path() / "garbage.sqlite3";
  { std::ofstream(garbage, std::ios::binary) << std::string(4096, 'x'); }
  // SQLite reads the file header only when a statement needs it, so this file opens and fails
  // during preparation, whereas the directory above already fails to open.
  auto broken = open_vault_database(garbage);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().message, std::string(sentences::kDatabasePrepareFailed));

  // A profiles table that cannot take the column (a view of that name) fails the migration.
  auto c = common::sqlite::Connection::open(dir.path() / "view.sqlite3");
  ASSERT_TRUE(c);
  ASSERT_TRUE(c->exec("CREATE VIEW profiles AS SELECT 1 AS id").ok());
  auto m = migrate_profiles(*c);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().message, std::string(sentences::kMigrationFailed));
}

}  // namespace
}  // namespace tessaryn::vault
