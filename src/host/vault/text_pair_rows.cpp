/*
 * Steps a statement and turns its rows into pairs of strings. collect_text_pairs repeats
 * next_text_pair_row until the rows end; on a failure it returns the error and drops the pairs
 * gathered so far.
 */
#include "vault/text_pair_rows.h"

#include <sqlite3.h>

namespace tessaryn::vault {

using common::sqlite::ColumnType;
using common::sqlite::DbStatus;

common::sqlite::DbResult<std::optional<TextPair>> next_text_pair_row(common::sqlite::Statement& statement) {
  auto row = statement.step();
  if (!row) return row.error();
  if (!*row) return std::optional<TextPair>();
  // Tested before reading, because SQLite would convert a number to text silently; NULL is refused
  // too.
  if (statement.column_type(0) != ColumnType::text || statement.column_type(1) != ColumnType::text)
    return DbStatus(SQLITE_MISMATCH);
  return std::optional<TextPair>(TextPair(statement.column_text(0), statement.column_text(1)));
}

common::sqlite::DbResult<std::vector<TextPair>> collect_text_pairs(common::sqlite::Statement& statement) {
  std::vector<TextPair> pairs;
  for (;;) {
    auto next = next_text_pair_row(statement);
    if (!next) return next.error();
    if (!*next) return pairs;
    pairs.push_back(std::move(**next));
  }
}

}  // namespace tessaryn::vault
