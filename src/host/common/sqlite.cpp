/*
 * Wraps SQLite's connection, statement and transaction handles in owning types and turns its
 * result codes into DbStatus or DbResult. A Connection is opened first and prepares Statements,
 * which are bound, stepped and read column by column. A Transaction borrows the Connection and
 * rolls back on destruction unless it was committed.
 */
#include "common/sqlite.h"

#include <sqlite3.h>

#include "platform/files.h"

namespace tessaryn::common::sqlite {

bool DbStatus::ok() const { return code_ == SQLITE_OK || code_ == SQLITE_DONE || code_ == SQLITE_ROW; }
bool DbStatus::busy() const {
  // Extended codes keep the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
  // 0xFF is 5, SQLITE_BUSY.
  const int primary = code_ & 0xFF;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

DbStatus Statement::bind_text(int index, std::string_view text) {
  // A null pointer would bind NULL; an empty text stays an empty text.
  const char* data = text.data() ? text.data() : "";
  // SQLITE_STATIC means SQLite does not copy: the caller's text must stay alive and unchanged
  // until the parameter is bound again or the statement is finalized. The same holds for
  // bind_blob.
  return DbStatus(sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

DbStatus Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // An empty span may have a null pointer, which would bind NULL; a zero-length zeroblob stays a
  // blob.
  if (bytes.empty()) return DbStatus(sqlite3_bind_zeroblob(stmt_, index, 0));
  return DbStatus(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
}

DbStatus Statement::bind_int64(int index, std::int64_t value) {
  return DbStatus(sqlite3_bind_int64(stmt_, index, value));
}

DbStatus Statement::bind_null(int index) { return DbStatus(sqlite3_bind_null(stmt_, index)); }

// True means a row is ready to read, false that the statement has finished; other codes come back
// as the error.
DbResult<bool> Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return DbStatus(rc);
}

// Makes the statement ready to step again and keeps its bindings. If the last step failed, its
// error code is returned here once more.
DbStatus Statement::reset() { return DbStatus(sqlite3_reset(stmt_)); }

ColumnType Statement::column_type(int index) const {
  switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER: return ColumnType::integer;
    case SQLITE_FLOAT: return ColumnType::real;
    case SQLITE_TEXT: return ColumnType::text;
    case SQLITE_BLOB: return ColumnType::blob;
    default: return ColumnType::null;
  }
}

std::string_view Statement::column_text(int index) const {
  // The text is fetched before its length, because fetching may convert the value and change its
  // byte count. The view lasts only until the next step, reset or finalize, or a conversion of the
  // same column.
  const auto* p = sqlite3_column_text(stmt_, index);
  const int n = sqlite3_column_bytes(stmt_, index);
  if (!p) return {};
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

std::span<const std::uint8_t> Statement::column_blob(int index) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, index));
  const int n = sqlite3_column_bytes(stmt_, index);
  // SQLite returns null for an empty blob as well as for NULL, so both give an empty span;
  // column_type tells them apart.
  if (!p) return {};
  return {p, static_cast<std::size_t>(n)};
}

std::int64_t Statement::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }

DbResult<Connection> Connection::open(const std::filesystem::path& file) {
  // SQLite creates files with the umask's mode and gives its -wal and -shm files the database's mode,
  // so the database file is made private before SQLite sees it.
  if (platform::prepare_private_file(file)) return DbStatus(SQLITE_CANTOPEN);

  sqlite3* db = nullptr;
  // NOMUTEX leaves out the connection's own lock, so two threads must not use it or its statements
  // at the same time.
  const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return DbStatus(rc);
  }
  sqlite3_extended_result_codes(db, 1);
  return Connection(db);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    // close_v2 puts off the real close while statements are still unfinalized, so a Statement may
    // outlive its Connection object.
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

DbStatus Connection::set_busy_timeout(std::chrono::milliseconds wait) {
  return DbStatus(sqlite3_busy_timeout(db_, static_cast<int>(wait.count())));
}

DbStatus Connection::exec(const char* sql) { return DbStatus(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

DbResult<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement of the text is compiled; the rest is not reported, as no tail pointer
  // is passed.
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    return DbStatus(rc);
  }
  if (!stmt) return DbStatus(SQLITE_MISUSE);  // only white space or a comment
  return Statement(stmt);
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_); }

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_) == 0; }

DbResult<Transaction> Transaction::begin(Connection& connection) {
  // IMMEDIATE takes the write lock now, so a competing writer shows up as busy here rather than at
  // a later write.
  if (auto s = connection.exec("BEGIN IMMEDIATE"); !s.ok()) return s;
  // The address is kept, so the Connection must neither move nor die while the transaction is
  // open.
  return Transaction(&connection);
}

Transaction::~Transaction() { rollback(); }

DbStatus Transaction::commit() {
  if (!connection_) return DbStatus(SQLITE_MISUSE);
  const DbStatus s = connection_->exec("COMMIT");
  if (!s.ok()) {
    // A failed COMMIT, such as a busy one, can leave the transaction open; rolling back frees the
    // connection for the next one. A second commit() then answers SQLITE_MISUSE.
    rollback();
    return s;
  }
  connection_ = nullptr;
  return s;
}

void Transaction::rollback() noexcept {
  if (!connection_) return;
  // SQLite may already have rolled back on its own (after some I/O errors); nothing is left to undo then.
  if (connection_->in_transaction()) (void)connection_->exec("ROLLBACK");
  connection_ = nullptr;
}

}  // namespace tessaryn::common::sqlite
