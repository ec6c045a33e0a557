/*
 * Runs the SQLite wrapper against real files in a temporary directory: transactions that undo
 * themselves unless committed, lock conflicts between two connections, file modes and empty
 * values. Each test gets a new database from fresh, whose WAL mode also brings the -wal and -shm
 * files into being; the rows of table t show what survived a transaction.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "common/sqlite.h"
#include "vault_test_support.h"

namespace tessaryn::common::sqlite {
namespace {

using tessaryn::testing::TempDir;

std::int64_t count_rows(Connection& c) {
  auto s = c.prepare("SELECT count(*) FROM t");
  EXPECT_TRUE(s);
  EXPECT_TRUE(s->step());
  return s->column_int64(0);
}

Connection fresh(const TempDir& dir) {
  auto c = Connection::open(dir.path() / "db.sqlite3");
  EXPECT_TRUE(c);
  EXPECT_TRUE(c->exec("PRAGMA journal_mode=WAL; CREATE TABLE t(v BLOB)").ok());
  return std::move(c).value();
}

// A failed ASSERT leaves only this function, so the calling test runs on.
void insert(Connection& c) { ASSERT_TRUE(c.exec("INSERT INTO t VALUES(1)").ok()); }

TEST(SqliteTransaction, RollsBackOnEveryWayOutExceptCommit) {
  TempDir dir;
  Connection c = fresh(dir);
  { auto tx = Transaction::begin(c); ASSERT_TRUE(tx); insert(c); }
  EXPECT_EQ(count_rows(c), 0) << "scope left without commit";

  try {
    auto tx = Transaction::begin(c);
    insert(c);
    throw std::runtime_error("fails mid-change");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count_rows(c), 0) << "left by an exception";
  EXPECT_FALSE(c.in_transaction());

  {
    auto tx = Transaction::begin(c);
    ASSERT_TRUE(tx);
    insert(c);
    EXPECT_TRUE(tx->commit().ok());
  }
  EXPECT_EQ(count_rows(c), 1);
}

TEST(SqliteTransaction, ASecondWriterIsBusyWhileTheFirstHoldsTheLock) {
  TempDir dir;
  Connection a = fresh(dir);
  auto b = Connection::open(dir.path() / "db.sqlite3");
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->set_busy_timeout(std::chrono::milliseconds(20)).ok());
  auto held = Transaction::begin(a);
  ASSERT_TRUE(held);
  // The lock is already asked for at begin, so the conflict shows before any write, once the 20 ms
  // wait is over.
  auto second = Transaction::begin(*b);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().busy());
}

TEST(SqliteConnection, DatabaseAndLogFilesArePrivate) {
  TempDir dir;
  ::umask(022);
  Connection c = fresh(dir);
  insert(c);
  // The connection must still be open here, since SQLite removes the -wal and -shm files when the
  // last one closes.
  for (const char* name : {"db.sqlite3", "db.sqlite3-wal", "db.sqlite3-shm"}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
  }
}

TEST(SqliteStatement, EmptyTextAndBlobStayValuesNotNull) {
  TempDir dir;
  Connection c = fresh(dir);
  ASSERT_TRUE(c.exec("CREATE TABLE u(a TEXT NOT NULL, b BLOB NOT NULL)").ok());
  auto ins = c.prepare("INSERT INTO u VALUES(?,?)");
  ASSERT_TRUE(ins);
  // A default string_view has a null data pointer, which SQLite's own bind call would turn into
  // NULL.
  ASSERT_TRUE(ins->bind_text(1, std::string_view()).ok());
  ASSERT_TRUE(ins->bind_blob(2, {}).ok());
  ASSERT_TRUE(ins->step()) << "NOT NULL must accept the empty values";
  auto sel = c.prepare("SELECT typeof(a), typeof(b) FROM u");
  ASSERT_TRUE(sel);
  ASSERT_TRUE(sel->step());
  EXPECT_EQ(sel->column_text(0), "text");
  EXPECT_EQ(sel->column_text(1), "blob");
}

}  // namespace
}  // namespace tessaryn::common::sqlite
