/*
 * Carries a sandbox run from the consent redirect to its final status. complete_sandbox waits for
 * the code, has the browser's result page served on another pool task, and lets
 * read_sandbox_account exchange the code for a session and read details, balance and booked
 * transactions in turn. If a session id came back, the session is ended whether or not the reading
 * succeeded, and only then is the outcome stored. Failures travel as sentences and end up as an
 * error status in the job slot, which is written under its lock and only for the matching job id.
 */
#include "ais_sandbox/completion.h"

#include <curl/curl.h>

#include <future>

#include "ais_sandbox/sandbox_sentences.h"
#include "ais_sandbox/sandbox_text.h"
#include "common/uuid.h"
#include "enable_banking_normalize/bank_rows.h"
#include "enable_banking_normalize/normalize.h"
#include "enable_banking_normalize/validators.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_sandbox {

namespace ebn = enable_banking_normalize;

namespace {

nlohmann::json error_status(std::string message) { return {{"state", "error"}, {"message", std::move(message)}}; }

// The type and presence checks come before the lookup because indexing a const JSON object with a
// missing key is undefined. Missing or non-string values simply count as no match.
bool text_is(const nlohmann::json& object, const char* name, std::string_view expected) {
  return object.is_object() && object.contains(name) && object[name].is_string() &&
         object[name].get_ref<const std::string&>() == expected;
}

// The account may be a bare string or an object with a `uid`. The caller has already checked that
// the array holds exactly one entry, which front() relies on. The uid must be a canonical UUID
// because it is pasted into request paths.
std::optional<std::string> account_uid(const nlohmann::json& accounts) {
  const auto& only = accounts.front();
  const nlohmann::json* uid = &only;
  if (only.is_object()) {
    if (!only.contains("uid")) return std::nullopt;
    uid = &only["uid"];
  }
  if (!uid->is_string() || !common::is_canonical_uuid(uid->get_ref<const std::string&>())) return std::nullopt;
  return uid->get<std::string>();
}

// No usable IBAN is not an error: the caller then fills in kDemoAccount and sets mockIdentityUsed.
std::optional<std::string> account_iban(const nlohmann::json& details) {
  if (!details.contains("account_id") || !details["account_id"].is_object()) return std::nullopt;
  const auto& id = details["account_id"];
  if (!id.contains("iban") || !id["iban"].is_string() || id["iban"].get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  return id["iban"].get<std::string>();
}

// The first ITAV row in euro decides; a wrong amount there gives no balance, never a later row's.
nlohmann::json available_balance(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("balances") || !answer["balances"].is_array()) return nullptr;
  for (const auto& row : answer["balances"]) {
    // The first text_is also proves that `row` is an object, so the lookups after it are valid. An
    // ITAV row in USD is skipped and a later ITAV row in EUR is still found.
    if (!text_is(row, "balance_type", "ITAV") || !row.contains("balance_amount") ||
        !text_is(row["balance_amount"], "currency", "EUR")) {
      continue;
    }
    const auto& amount = row["balance_amount"];
    if (!amount.contains("amount") || !amount["amount"].is_string()) return nullptr;
    const auto cents = ebn::parse_amount_cents(amount["amount"].get_ref<const std::string&>());
    return cents ? nlohmann::json(*cents) : nlohmann::json(nullptr);
  }
  return nullptr;
}

// A query with one continuation pair, checked as the full address the request will use.
Result<std::string> transactions_path(const SandboxContext& context, const std::string& uid, const std::string& key) {
  std::string path = "/accounts/" + uid + "/transactions";
  if (key.empty()) return path;
  path += "?continuation_key=" + form_encode(key);
  std::unique_ptr<CURLU, void (*)(CURLU*)> url(curl_url(), curl_url_cleanup);
  const std::string full = context.settings.api_base + path;
  // Only a trial parse: the handle is dropped afterwards and the path is returned as built above.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) {
    return user_error(sentences::kBadAddress);
  }
  char* query = nullptr;
  // A continuation key must survive as a non-empty query; otherwise the request would fetch the
  // first page again.
  if (curl_url_get(url.get(), CURLUPART_QUERY, &query, 0) != CURLUE_OK || !query || !*query) {
    if (query) curl_free(query);
    return user_error(sentences::kBadPaging);
  }
  curl_free(query);
  return path;
}

// Follows the continuation keys page by page, starting with an empty key, which asks for the first
// page. An error on a later page discards the rows collected so far, so the caller gets the
// complete list or none.
Result<std::vector<nlohmann::ordered_json>> read_transactions(const SandboxContext& context, const std::string& uid) {
  std::vector<nlohmann::ordered_json> rows;
  std::string key;
  for (int requests = 0;; ++requests) {
    // Bounds the loop even when pages are empty or the keys go round in a circle: 100 requests are
    // made, and the need for a 101st is an error.
    if (requests == kMaxTransactionRequests) return user_error(sentences::kTooManyRows);
    auto path = transactions_path(context, uid, key);
    if (!path) return path.error();
    auto answer = sandbox_signed_request(context, {"GET", path.value(), std::nullopt});
    if (!answer) return answer.error();
    if (!answer->is_object() || !answer->contains("transactions") || !(*answer)["transactions"].is_array()) {
      return user_error(sentences::kBadTransactionList);
    }
    for (const auto& transaction : (*answer)["transactions"]) {
      if (!text_is(transaction, "status", "BOOK")) continue;
      auto row = ebn::normalize_transaction(transaction);
      if (!row) return row.error();
      // Tested before the row is added, so exactly 1,000 booked rows fit and the 1,001st fails the
      // read.
      if (rows.size() == kMaxBookedRows) return user_error(sentences::kTooManyRows);
      // A BOOK entry normalises to a booked row; anything else leaves no trace.
      if (const auto* booked = std::get_if<ebn::BookedRow>(&row.value())) rows.push_back(ebn::to_json(*booked));
    }
    // A missing, non-string or empty key marks the last page.
    const auto next = answer->value("continuation_key", nlohmann::json());
    if (!next.is_string() || next.get_ref<const std::string&>().empty()) return rows;
    const auto& text = next.get_ref<const std::string&>();
    // A key equal to the one just used would fetch the same page again. A full list with a further
    // page is refused too: 1,000 rows without a next key are returned above, 1,000 rows with one
    // end here.
    if (text.size() > kMaxContinuationBytes || text == key || rows.size() >= kMaxBookedRows) {
      return user_error(sentences::kBadContinuation);
    }
    key = text;
  }
}

}  // namespace

AccountRead read_sandbox_account(const SandboxContext& context, const std::string& code) {
  AccountRead read;
  auto session = sandbox_signed_request(context, {"POST", "/sessions", nlohmann::json{{"code", code}}});
  if (!session) {
    read.outcome = error_status(session.error().message);
    return read;
  }
  read.session_answered = true;
  // Recorded before the answer is checked further, so that the caller can end the session even
  // when one of the later steps fails.
  if (session->is_object() && session->contains("session_id") && (*session)["session_id"].is_string() &&
      common::is_canonical_uuid((*session)["session_id"].get_ref<const std::string&>())) {
    read.session_id = (*session)["session_id"].get<std::string>();
  }
  // Returns the whole `read`, including the session id and session_answered set above, not just
  // the error.
  const auto fail = [&read](std::string message) {
    read.outcome = error_status(std::move(message));
    return read;
  };

  if (!session->is_object() || !session->contains("accounts") || !(*session)["accounts"].is_array() ||
      (*session)["accounts"].size() != 1) {
    return fail(sentences::kOneAccount);
  }
  const auto uid = account_uid((*session)["accounts"]);
  if (!uid) return fail(sentences::kBadAccount);

  auto details = sandbox_signed_request(context, {"GET", "/accounts/" + *uid + "/details", std::nullopt});
  if (!details) return fail(details.error().message);
  // Either the name or the description is enough to recognise the fictive account; balances and
  // transactions are not requested for another one.
  if (!details->is_object() ||
      !(text_is(*details, "name", kSandboxAccountName) || text_is(*details, "details", kSandboxAccountDetails))) {
    return fail(sentences::kWrongAccount);
  }
  const auto iban = account_iban(*details);

  auto balances = sandbox_signed_request(context, {"GET", "/accounts/" + *uid + "/balances", std::nullopt});
  if (!balances) return fail(balances.error().message);
  const auto balance_cents = available_balance(balances.value());

  auto rows = read_transactions(context, *uid);
  if (!rows) return fail(rows.error().message);

  nlohmann::json transactions = nlohmann::json::array();
  for (const auto& row : rows.value()) transactions.push_back(nlohmann::json(row));
  // balanceCents is null when no usable balance was found, which does not stop the run from being
  // ready.
  read.outcome = {{"state", "ready"},
                  {"balanceCents", balance_cents},
                  {"mockIdentityUsed", !iban.has_value()},
                  {"batch", {{"provider", "enable-banking"},
                             {"account", iban.value_or(kDemoAccount)},
                             {"transactions", std::move(transactions)}}}};
  return read;
}

void store_sandbox_outcome(SandboxState& jobs, const std::string& job_id, nlohmann::json status) {
  auto slot = jobs.slot.lock();
  if (!slot) return;  // a broken lock: the outcome is dropped
  // A reset or a newer run may have emptied or refilled the slot meanwhile; the job id keeps this
  // late outcome from overwriting that run's status.
  if (**slot && (**slot)->job_id == job_id) (**slot)->status = std::move(status);
}

void complete_sandbox(SandboxServices& services, SandboxRun run) {
  // Taken before the wait: a run cancelled because the program ends touches only the job slot and the pool,
  // which outlive the commands' services.
  SandboxState& jobs = services.jobs;
  common::TaskPool& blocking = services.blocking;
  const auto window = services.result_page_window;
  nlohmann::json outcome;
  std::optional<std::string> code;
  try {
    auto waited = await_sandbox_callback(run.listener, run.consent_state, *run.cancel, services.consent_wait);
    if (waited) code = std::move(waited).value();
    else outcome = error_status(waited.error().message);
  } catch (...) {
    // Without a stored error the job would stay at "waiting", and ais_sandbox_begin would refuse
    // the same owner a new run.
    run.listener.close();
    store_sandbox_outcome(jobs, run.job_id, error_status(sentences::kAborted));
    return;
  }

  // The browser follows the redirect at once; its result page is served beside the reading.
  auto page_done = std::make_shared<std::promise<void>>();
  auto page_ended = page_done->get_future();
  // Shared pointers keep the lambda copyable and keep listener and promise alive, whichever of the
  // two tasks finishes last. The page is served after a refusal as well, because that browser was
  // also redirected.
  auto listener = std::make_shared<CallbackListener>(std::move(run.listener));
  blocking.post([listener, page_done, window] {
    serve_sandbox_result_page(std::move(*listener), window);
    page_done->set_value();
  });

  if (code) {
    // Must come before the first use of `services` below, because a cancelled run may outlive what
    // it refers to.
    if (run.cancel->load()) {
      outcome = error_status(sentences::kCanceled);
    } else if (auto session = vault::check_parent_session(services.desktop, run.token); !session) {
      outcome = error_status(session.error().message);
    } else {
      const SandboxContext context{run.client, run.key, run.application_id, services.settings, services.clock};
      auto read = read_sandbox_account(context, *code);
      outcome = std::move(read.outcome);
      bool wait_for_page = read.session_answered;
      // Runs after a failed reading too, as long as a session id was received.
      if (read.session_id) {
        auto ended = sandbox_signed_request(context, {"DELETE", "/sessions/" + *read.session_id, std::nullopt});
        // A session that could not be ended replaces even a ready outcome, so the account data
        // read before is not delivered.
        if (!ended) {
          outcome = error_status(ended.error().message);
          wait_for_page = false;  // the result page finishes by itself
        }
      }
      // Holds the status at "waiting" until the page task is done. This function is itself posted
      // to the same pool, so the pool must be able to run both tasks at once or the wait would not
      // end.
      if (wait_for_page) page_ended.wait();
    }
  }
  store_sandbox_outcome(jobs, run.job_id, std::move(outcome));
}

}  // namespace tessaryn::ais_sandbox
