#pragma once
// The database connection, its statements and the one transaction type. SQLite's types and codes stay in
// here; callers see `DbStatus` and choose their own sentence where they understand the failure.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace tessaryn::common::sqlite {

class [[nodiscard]] DbStatus {
 public:
  DbStatus() = default;
  explicit DbStatus(int code) : code_(code) {}
  bool ok() const;
  explicit operator bool() const { return ok(); }
  // Another connection held the lock for longer than the busy wait.
  bool busy() const;
  int code() const { return code_; }

 private:
  int code_ = 0;
};

template <class T>
class [[nodiscard]] DbResult {
 public:
  DbResult(T value) : v_(std::move(value)) {}       // NOLINT(google-explicit-constructor)
  DbResult(DbStatus error) : v_(error) {}           // NOLINT(google-explicit-constructor)
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  DbStatus error() const { return std::get<1>(v_); }

 private:
  std::variant<T, DbStatus> v_;
};

enum class ColumnType { integer, real, text, blob, null };

class Statement {
 public:
  Statement(Statement&& other) noexcept : stmt_(std::exchange(other.stmt_, nullptr)) {}
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  // Parameters count from 1. Text and blobs are not copied: they must outlive the step that uses them.
  DbStatus bind_text(int index, std::string_view text);
  DbStatus bind_blob(int index, std::span<const std::uint8_t> bytes);
  DbStatus bind_int64(int index, std::int64_t value);
  DbStatus bind_null(int index);

  // True: a row is ready; false: the statement is done.
  DbResult<bool> step();
  DbStatus reset();

  // Columns count from 0; views stay valid until the next step, reset or the end of the statement.
  ColumnType column_type(int index) const;
  std::string_view column_text(int index) const;
  std::span<const std::uint8_t> column_blob(int index) const;
  std::int64_t column_int64(int index) const;

 private:
  friend class Connection;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  sqlite3_stmt* stmt_;
};

class Connection {
 public:
  // Read-write, created when missing (as a 0600 file), in multi-thread mode: the caller serialises all use.
  static DbResult<Connection> open(const std::filesystem::path& file);

  Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  ~Connection();

  DbStatus set_busy_timeout(std::chrono::milliseconds wait);
  // A batch of statements without parameters.
  DbStatus exec(const char* sql);
  DbResult<Statement> prepare(std::string_view sql);
  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() const;
  bool in_transaction() const;

 private:
  explicit Connection(sqlite3* db) : db_(db) {}
  sqlite3* db_;
};

// BEGIN IMMEDIATE ... COMMIT; leaving the scope without a successful commit rolls back.
class [[nodiscard]] Transaction {
 public:
  static DbResult<Transaction> begin(Connection& connection);
  Transaction(Transaction&& other) noexcept : connection_(std::exchange(other.connection_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  ~Transaction();

  // A failed commit rolls back at once.
  DbStatus commit();

 private:
  explicit Transaction(Connection* connection) : connection_(connection) {}
  void rollback() noexcept;
  Connection* connection_;
};

}  // namespace tessaryn::common::sqlite
