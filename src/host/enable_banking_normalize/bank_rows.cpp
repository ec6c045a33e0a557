/*
 * Turns normalised bank data into JSON for the page. The batch overload passes each entry to the
 * variant overload, which hands it on to the booked or pending one. ordered_json keeps insertion
 * order, so the order of the assignments is the order of the keys.
 */
#include "enable_banking_normalize/bank_rows.h"

namespace tessaryn::enable_banking_normalize {
namespace {

// A missing detail becomes an explicit null, so the key is present in either case.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const BookedRow& row) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = row.id;
  out["status"] = "booked";
  out["bookingDate"] = row.booking_date;
  out["currency"] = "EUR";
  out["amount"] = row.amount;
  out["description"] = row.description;
  out["counterparty"] = text_or_null(row.counterparty);
  out["contraAccount"] = text_or_null(row.contra_account);
  out["reference"] = text_or_null(row.reference);
  return out;
}

nlohmann::ordered_json to_json(const PendingMarker&) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["status"] = "pending";
  return out;
}

nlohmann::ordered_json to_json(const BatchEntry& entry) {
  // Overload resolution picks the serialiser by alternative. Each alternative needs its own
  // overload: one without would convert back to BatchEntry and call this function again without
  // end.
  return std::visit([](const auto& e) { return to_json(e); }, entry);
}

nlohmann::ordered_json to_json(const BankBatch& batch) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["provider"] = "enable-banking";
  out["account"] = batch.account;
  // Set before the loop, so a batch without entries answers [] instead of lacking the key.
  out["transactions"] = nlohmann::ordered_json::array();
  for (const auto& entry : batch.transactions) out["transactions"].push_back(to_json(entry));
  return out;
}

nlohmann::ordered_json to_json(const BalanceRow& row) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["type"] = row.type;
  out["currency"] = "EUR";
  // An integer number of cents, unlike the decimal text of a booked row's amount.
  out["amountCents"] = row.amount_cents;
  out["referenceDate"] = text_or_null(row.reference_date);
  return out;
}

}  // namespace tessaryn::enable_banking_normalize
