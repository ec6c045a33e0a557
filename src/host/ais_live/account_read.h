#pragma once
// The "read" action: one linked account's currency, IBAN, kind, balances and every transaction page,
// normalised into a bank batch; the account's last read moment is stored afterwards.
#include <nlohmann/json.hpp>

#include "ais_live/live_operation.h"

namespace tessaryn::ais_live {

inline constexpr std::size_t kMaxBalanceEntries = 100;
inline constexpr std::size_t kMaxPages = 100;
inline constexpr std::size_t kMaxReadTransactions = 10'000;
inline constexpr std::size_t kMaxContinuationBytes = 2048;

// {accountType, balances, batch, accountLabel, syncedAt}; nothing is stored unless the whole read passed.
Result<nlohmann::ordered_json> read_live_account(ActionContext& context, const std::string& account_uid);

}  // namespace tessaryn::ais_live
