/*
 * Checks the aggregator's JSON one member at a time and builds typed rows from it. Lookups go
 * through member and text_member, which turn a missing or mistyped member into null or nothing, so
 * each check has a single failure path. A transaction is first sorted by status, and only a booked
 * one goes on to the id, date, amount and direction checks before its optional details are filled
 * in. Balances are handled as a list, where the first bad euro entry refuses the whole list.
 */
#include "enable_banking_normalize/normalize.h"

#include <optional>
#include <string>
#include <string_view>

#include "enable_banking_normalize/sentences.h"
#include "enable_banking_normalize/text_fields.h"
#include "enable_banking_normalize/unicode_text.h"
#include "enable_banking_normalize/validators.h"

namespace tessaryn::enable_banking_normalize {
namespace {

const nlohmann::json kAbsent;  // null: stands for a member that is missing

// A member of an object; a non-object has no members.
const nlohmann::json& member(const nlohmann::json& value, const char* key) {
  // Both misses return a reference to the namespace-level kAbsent, not to a temporary. Lookups can
  // therefore be chained: a member of a missing object is again null.
  if (!value.is_object()) return kAbsent;
  auto it = value.find(key);
  return it == value.end() ? kAbsent : *it;
}

std::optional<std::string_view> text_member(const nlohmann::json& value, const char* key) {
  const auto& m = member(value, key);
  if (!m.is_string()) return std::nullopt;
  // The view points into the JSON value's own string, so that value must stay alive and unchanged
  // while the view is used.
  return std::string_view(m.get_ref<const std::string&>());
}

UserError invalid_booking() { return user_error(std::string(sentences::kInvalidBooking)); }

// The bank's own id must survive unchanged: the page tells bookings apart by it.
bool stable_id(const nlohmann::json& raw) {
  auto cleaned = clean_text(raw, 240);
  // An id that cleaning would alter is refused, not repaired: " A1" cleans to "A1", which differs
  // from the raw text.
  if (!cleaned || !raw.is_string() || raw.get_ref<const std::string&>() != *cleaned) return false;
  const auto points = decode_utf8(*cleaned);  // clean_text only answers well-formed text
  // clean_text lets TAB, LF, CR and U+0080 to U+009F through inside a text; an id may not hold
  // them.
  for (const auto& p : *points)
    if (p.value < 0x20 || (p.value >= 0x7F && p.value <= 0x9F)) return false;
  return true;
}

}  // namespace

Result<NormalizedTransaction> normalize_transaction(const nlohmann::json& transaction) {
  auto status = text_member(transaction, "status");
  if (!status || status->size() != 4) return invalid_booking();
  // Answered before any other member is read, so a pending or dropped transaction may lack an id,
  // date or amount without failing.
  if (*status == "HOLD" || *status == "PDNG" || *status == "SCHD") return NormalizedTransaction(PendingMarker{});
  if (*status == "CNCL" || *status == "OTHR" || *status == "RJCT") return NormalizedTransaction(Dropped{});
  if (*status != "BOOK") return invalid_booking();

  const auto& entry_reference = member(transaction, "entry_reference");
  if (!stable_id(entry_reference))
    return user_error(std::string(sentences::kNoStableId));

  auto booking_date = text_member(transaction, "booking_date");
  if (!booking_date || !valid_iso_date(*booking_date)) return invalid_booking();

  const auto& money = member(transaction, "transaction_amount");
  auto amount = text_member(money, "amount");
  auto currency = text_member(money, "currency");
  if (!amount || !currency || *currency != "EUR") return invalid_booking();
  auto cents = parse_amount_cents(*amount);
  // The direction comes from the indicator alone, so the amount itself must be positive. This also
  // keeps a second "-" from being put before a negative text below.
  if (!cents || *cents <= 0) return invalid_booking();

  auto indicator = text_member(transaction, "credit_debit_indicator");
  if (!indicator || (*indicator != "CRDT" && *indicator != "DBIT")) return invalid_booking();
  const bool credit = *indicator == "CRDT";
  // The counterparty is the other side: the debtor when money comes in, the creditor when it goes
  // out.
  const auto& party = member(transaction, credit ? "debtor" : "creditor");
  const auto& party_account = member(transaction, credit ? "debtor_account" : "creditor_account");

  BookedRow row;
  row.id = entry_reference.get<std::string>();
  row.booking_date = std::string(*booking_date);
  // The bank's spelling is kept, with cents used only as a check: a debit of "12.5" becomes
  // "-12.5", not "-12.50".
  row.amount = credit ? std::string(*amount) : "-" + std::string(*amount);

  if (auto description = join_remittance(member(transaction, "remittance_information"))) {
    auto points = decode_utf8(*description);  // built from checked texts, so it decodes
    // Each line is capped on its own, but the joined text can still be too long: two lines of 2500
    // units make 5001 with the space. That refuses the booking, whereas an overlong name below is
    // merely left out.
    if (utf16_units(*points) > 4000) return invalid_booking();
    row.description = std::move(*description);
  }
  if (party.is_object()) row.counterparty = clean_text(member(party, "name"), 300);
  if (party_account.is_object()) row.contra_account = normalize_iban(member(party_account, "iban"));
  row.reference = clean_text(member(transaction, "reference_number"), 500);
  return NormalizedTransaction(std::move(row));
}

Result<std::vector<BalanceRow>> normalize_balances(const nlohmann::json& balances) {
  // Callers pass the aggregator's list; anything else is no balance overview.
  if (!balances.is_array()) return user_error(std::string(sentences::kInvalidBalances));
  std::vector<BalanceRow> rows;
  for (const auto& balance : balances) {
    const auto& money = member(balance, "balance_amount");
    auto currency = text_member(money, "currency");
    // Skipped before the type and amount checks, so a malformed balance in another currency does
    // not refuse the list.
    if (!currency || *currency != "EUR") continue;
    auto type = clean_text(member(balance, "balance_type"), 4);
    if (!type) return user_error(std::string(sentences::kInvalidBalances));
    auto amount = text_member(money, "amount");
    std::optional<std::int64_t> cents;
    if (amount) cents = parse_amount_cents(*amount);
    // Zero and negative balances are accepted, unlike booking amounts: "-12.34" gives -1234.
    if (!cents) return user_error(std::string(sentences::kInvalidBalances));
    BalanceRow row;
    row.type = std::move(*type);
    row.amount_cents = *cents;
    // A missing or impossible date leaves the field empty and keeps the balance.
    if (auto date = text_member(balance, "reference_date"); date && valid_iso_date(*date))
      row.reference_date = std::string(*date);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tessaryn::enable_banking_normalize
