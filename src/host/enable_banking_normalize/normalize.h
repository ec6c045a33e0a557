#pragma once
// Turns the aggregator's transactions and balances into booked rows and balance rows. Strict on what
// makes a booking (identity, date, positive euro amount, direction); lenient on optional details.
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "enable_banking_normalize/bank_rows.h"

namespace tessaryn::enable_banking_normalize {

// A booked row, the pending marker, dropped, or the sentence that fails the whole batch.
Result<NormalizedTransaction> normalize_transaction(const nlohmann::json& transaction);

// The euro balances in order (others skipped), or the first refusal.
Result<std::vector<BalanceRow>> normalize_balances(const nlohmann::json& balances);

}  // namespace tessaryn::enable_banking_normalize
