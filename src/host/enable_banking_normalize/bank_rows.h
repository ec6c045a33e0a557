#pragma once
// The shapes the page consumes from a bank connection: the bank batch with its booked rows and pending
// markers, and the balance rows. Serialised with their members in declared order.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tessaryn::enable_banking_normalize {

// One booked transaction; `status` "booked" and `currency` "EUR" are implied.
struct BookedRow {
  std::string id;
  std::string booking_date;
  std::string amount;  // decimal text, "-" in front for a debit
  std::string description;
  std::optional<std::string> counterparty;
  std::optional<std::string> contra_account;
  std::optional<std::string> reference;
  bool operator==(const BookedRow&) const = default;
};

// A transaction the bank has not booked yet: counted by the page, never imported.
struct PendingMarker {
  bool operator==(const PendingMarker&) const = default;
};

// A cancelled or rejected transaction: it leaves no entry in the batch.
struct Dropped {
  bool operator==(const Dropped&) const = default;
};

using NormalizedTransaction = std::variant<BookedRow, PendingMarker, Dropped>;
using BatchEntry = std::variant<BookedRow, PendingMarker>;

// One account's rows in the order the aggregator listed them; `provider` is always "enable-banking".
struct BankBatch {
  std::string account;
  std::vector<BatchEntry> transactions;
};

// One euro balance; `currency` "EUR" is implied.
struct BalanceRow {
  std::string type;
  std::int64_t amount_cents = 0;
  std::optional<std::string> reference_date;
  bool operator==(const BalanceRow&) const = default;
};

nlohmann::ordered_json to_json(const BookedRow& row);
nlohmann::ordered_json to_json(const PendingMarker& marker);
nlohmann::ordered_json to_json(const BatchEntry& entry);
nlohmann::ordered_json to_json(const BankBatch& batch);
nlohmann::ordered_json to_json(const BalanceRow& row);

}  // namespace tessaryn::enable_banking_normalize
