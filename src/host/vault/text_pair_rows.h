#pragma once
// Collecting the rows of a query whose first two columns are texts (id lists, key lists).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/sqlite.h"

namespace tessaryn::vault {

using TextPair = std::pair<std::string, std::string>;

// One step: the next row's pair, nothing when the rows are done, or the failure of this row (a failed
// step or a first or second column that is not text), which the caller turns into its database sentence.
common::sqlite::DbResult<std::optional<TextPair>> next_text_pair_row(common::sqlite::Statement& statement);

// Every row until the first failure, which ends the collection.
common::sqlite::DbResult<std::vector<TextPair>> collect_text_pairs(common::sqlite::Statement& statement);

}  // namespace tessaryn::vault
