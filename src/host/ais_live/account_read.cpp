/*
 * Reads one linked account from the bank service and turns the answer into JSON for the caller.
 * The first call brings the account details, the balances and the first page of transactions;
 * continuation keys then lead from page to page while the rows gather in one batch. Every refusal
 * along the way returns before the store step, so the connection in the context and its stored
 * record change after a complete read and not before.
 */
#include "ais_live/account_read.h"

#include <set>

#include "ais_live/live_sentences.h"
#include "enable_banking_normalize/bank_rows.h"
#include "enable_banking_normalize/normalize.h"
#include "enable_banking_normalize/sentences.h"
#include "enable_banking_normalize/validators.h"

namespace tessaryn::ais_live {
namespace {

using nlohmann::json;
namespace ebn = enable_banking_normalize;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Answers a shared null for a missing key or a value that is no object, so lookups can be nested
// without checks between them: an account without "account_id" simply yields a null "iban". The
// result refers into the object passed in, which must outlive it.
const json& member(const json& object, const char* key) {
  static const json absent;
  if (!object.is_object()) return absent;
  const auto it = object.find(key);
  return it == object.end() ? absent : *it;
}

// An unknown or missing usage gives no type and does not stop the read.
std::optional<std::string> account_type_of(const json& usage) {
  if (usage.is_string()) {
    const auto& u = usage.get_ref<const std::string&>();
    if (u == "PRIV") return std::string("personal");
    if (u == "ORGA") return std::string("business");
  }
  return std::nullopt;
}

bool valid_continuation(const json& key) {
  if (!key.is_string()) return false;
  const auto& k = key.get_ref<const std::string&>();
  return !k.empty() && k.size() <= kMaxContinuationBytes && free_of_controls(k);
}

}  // namespace

Result<nlohmann::ordered_json> read_live_account(ActionContext& cx, const std::string& account_uid) {
  // The expiry moment itself counts as expired: with expires_at 1000, a read at 999 goes on and
  // one at 1000 is refused. A negative clock is turned away before the cast to unsigned.
  if (!cx.connection.authorized || cx.now() < 0 ||
      static_cast<std::uint64_t>(cx.now()) >= cx.connection.authorized->expires_at) {
    return refusal(sentences::kExpiredOrMissing);
  }
  // Refers into cx.connection, which therefore must not be replaced until the last page has been
  // fetched.
  const Authorized& authorized = *cx.connection.authorized;
  const auto known = [&](const Account& a) { return a.uid == account_uid; };
  if (std::none_of(authorized.accounts.begin(), authorized.accounts.end(), known)) {
    return refusal(sentences::kForeignAccount);
  }
  const auto call = [&](json body) {
    return bank_service_call(cx.services.desktop, cx.token, cx.client, cx.services.service, "read", std::move(body));
  };
  json first_body = json::object();
  first_body["sessionToken"] = authorized.session_token;
  first_body["accountUid"] = account_uid;
  auto first = call(first_body);
  if (!first) return first.error();

  const json& account = member(*first, "account");
  const json& currency = member(account, "currency");
  if (!currency.is_string() || currency.get_ref<const std::string&>() != "EUR") return refusal(sentences::kEuroOnly);
  const auto iban = ebn::normalize_iban(member(member(account, "account_id"), "iban"));
  if (!iban) return refusal(sentences::kNoIban);
  const auto account_type = account_type_of(member(account, "usage"));

  const json& balance_list = member(member(*first, "balances"), "balances");
  if (!balance_list.is_array() || balance_list.size() > kMaxBalanceEntries) {
    return refusal(ebn::sentences::kInvalidBalances);
  }
  auto balances = ebn::normalize_balances(balance_list);
  if (!balances) return balances.error();

  ebn::BankBatch batch;
  batch.account = *iban;
  std::set<std::string> seen_keys;
  std::size_t pages = 0;
  std::size_t total = 0;
  // A copy, so later pages can overwrite it while currency, account and balance_list still refer
  // into the first answer.
  json page = member(*first, "transactions");
  for (;;) {
    // The check runs after the fetch: a 100th page that carries a key costs one more call, and the
    // 101st page is then refused unread.
    if (pages >= kMaxPages) return refusal(sentences::kTooManyPages);
    ++pages;
    const json& rows = member(page, "transactions");
    if (!rows.is_array()) return refusal(sentences::kBadTransactionList);
    // Counts raw rows, including those that add nothing to the batch, and does so before any row
    // of the page is normalised.
    total += rows.size();
    if (total > kMaxReadTransactions) return refusal(sentences::kTooManyRows);
    for (const auto& row : rows) {
      auto normalized = ebn::normalize_transaction(row);
      if (!normalized) return normalized.error();
      if (const auto* booked = std::get_if<ebn::BookedRow>(&*normalized)) {
        batch.transactions.emplace_back(*booked);
      } else if (std::holds_alternative<ebn::PendingMarker>(*normalized)) {
        batch.transactions.emplace_back(ebn::PendingMarker{});
      }
    }
    const json& key = member(page, "continuation_key");
    // An absent key reads as null through member, so both forms end the paging.
    if (key.is_null()) break;
    if (!valid_continuation(key)) return refusal(sentences::kBadContinuation);
    // A key seen before would lead round in a circle, so the second sighting ends the read.
    if (!seen_keys.insert(key.get<std::string>()).second) return refusal(sentences::kRepeatedPage);
    json next_body = json::object();
    next_body["sessionToken"] = authorized.session_token;
    next_body["accountUid"] = account_uid;
    next_body["continuationKey"] = key;
    auto next = call(next_body);
    if (!next) return next.error();
    page = std::move(*next);
  }

  const std::int64_t synced_at = cx.now();
  // Changes go into a copy, so a failed store leaves cx.connection as it was.
  Connection updated = cx.connection;
  auto& accounts = updated.authorized->accounts;
  const auto it = std::find_if(accounts.begin(), accounts.end(), known);
  if (it == accounts.end()) return refusal(sentences::kForeignAccount);
  it->last_successful_sync_at = static_cast<std::uint64_t>(synced_at);
  // Overwrites the earlier type even when this read found none.
  it->account_type = account_type;

  nlohmann::ordered_json out;
  out["accountType"] = account_type ? nlohmann::ordered_json(*account_type) : nlohmann::ordered_json(nullptr);
  out["balances"] = nlohmann::ordered_json::array();
  for (const auto& b : *balances) out["balances"].push_back(ebn::to_json(b));
  out["batch"] = ebn::to_json(batch);
  out["accountLabel"] = it->label ? nlohmann::ordered_json(*it->label) : nlohmann::ordered_json(nullptr);
  // The store comes before the move: memory follows the record. The label had to be read earlier,
  // since the iterator points into the copy that is moved away below.
  if (auto stored = store_bank_connection(cx.services.desktop, cx.token, updated); !stored) return stored.error();
  cx.connection = std::move(updated);
  out["syncedAt"] = synced_at;
  return out;
}

}  // namespace tessaryn::ais_live
