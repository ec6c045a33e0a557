/*
 * Takes a page's request through one bank action to its answer. ais_live decodes the request,
 * claims the busy flag, loads the connection record and hands it to the action's function in an
 * ActionContext. That function asks the bank service, checks the parts of the answer it uses and,
 * where the record changes, stores the new one before replacing cx.connection, so a failed store
 * leaves the context as it was. A status request is answered from the record alone unless its
 * account metadata is due for a refresh.
 */
#include "ais_live/live_operation.h"

#include "ais_live/account_read.h"
#include "ais_live/live_sentences.h"
#include "common/browser.h"
#include "dispatch/arguments.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_live {
namespace {

using nlohmann::json;
using Answer = Result<nlohmann::ordered_json>;

// A longer list is refused as a whole, not cut off.
constexpr std::size_t kMaxBanks = 200;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

nlohmann::ordered_json ordered(const json& value) { return nlohmann::ordered_json(value); }

// Clears the busy flag however the command ends, also when the waiting command is dropped.
struct BusyRelease {
  LiveBankOperation& operation;
  ~BusyRelease() { operation.busy.store(false); }
};

std::string decode_error(const std::string& detail) {
  return "invalid args `request` for command `ais_live`: " + detail;
}

// The moment of expiry no longer counts as live: with expires_at 1000, 999 is live and 1000 is
// not. A negative clock is ruled out before the cast.
bool live_until(std::int64_t now, std::uint64_t expires_at) {
  return now >= 0 && static_cast<std::uint64_t>(now) < expires_at;
}

// A non-negative JSON integer greater than now.
bool future_moment(const json& value, std::int64_t now) {
  // The parser stores non-negative integers as unsigned, so negative numbers, fractions and text
  // fail the first test. A negative clock counts as 0, because the cast would turn it into a huge
  // number. At now 1000, 1000 fails and 1001 passes.
  return value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::max<std::int64_t>(now, 0));
}

// A missing member reads as null, so callers need only the type check. The result refers into
// `object`, which has to stay alive as long as it is used.
const json& member(const json& object, const char* key) {
  static const json absent;
  const auto it = object.find(key);
  return it == object.end() ? absent : *it;
}

Result<json> call(ActionContext& cx, std::string_view action, json body) {
  return bank_service_call(cx.services.desktop, cx.token, cx.client, cx.services.service, action, std::move(body));
}

Answer status_answer(ActionContext& cx) { return ordered(bank_connection_status(cx.connection, cx.now())); }

// A failed call or an unreadable account list is not an error here: the status is then answered
// from the record already held. Only a failed store or an ended session is reported. `authorized`
// must be set, which ais_live's refresh_due ensures.
Answer refresh_status(ActionContext& cx) {
  json body = json::object();
  // No accountUid is sent, which makes bank_service_request treat this as the refresh and apply
  // status_timeout.
  body["sessionToken"] = cx.connection.authorized->session_token;
  auto answer = call(cx, "read", std::move(body));
  if (answer) {
    auto accounts = parse_linked_accounts(member(*answer, "accounts"));
    if (accounts) {
      // The merge works on a copy, so cx.connection changes only once the store has succeeded.
      Connection updated = cx.connection;
      if (merge_account_metadata(*updated.authorized, *accounts)) {
        if (auto stored = store_bank_connection(cx.services.desktop, cx.token, updated); !stored) return stored.error();
        cx.connection = std::move(updated);
      }
    }
  }
  // The call above may have failed because the session ended, and that error was passed over; this
  // check brings it back.
  if (auto still = vault::check_parent_session(cx.services.desktop, cx.token); !still) return still.error();
  return status_answer(cx);
}

Answer list_banks(ActionContext& cx) {
  auto answer = call(cx, "banks", json::object());
  if (!answer) return answer.error();
  const json& banks = member(*answer, "banks");
  // A missing `banks` arrives as null and is refused here too.
  if (!banks.is_array() || banks.size() > kMaxBanks) return refusal(sentences::kBadBankList);
  nlohmann::ordered_json names = nlohmann::ordered_json::array();
  for (const auto& bank : banks) {
    // Unusable entries are skipped one by one and the rest of the list still goes out; if none is
    // usable the answer holds an empty array.
    if (!bank.is_object()) continue;
    const json& name = member(bank, "name");
    if (name.is_string() && valid_bank_name(name.get_ref<const std::string&>())) names.push_back(name.get<std::string>());
  }
  nlohmann::ordered_json out;
  out["banks"] = std::move(names);
  return out;
}

Answer start_consent(ActionContext& cx, const std::string& bank_name) {
  // A new consent needs an empty record, because storing the pending one below would overwrite a
  // consent still waiting or already authorised.
  if (!cx.connection.empty() || !valid_bank_name(bank_name)) return refusal(sentences::kCannotStart);
  json body = json::object();
  body["bankName"] = bank_name;
  auto answer = call(cx, "start", std::move(body));
  if (!answer) return answer.error();
  const json& handle = member(*answer, "handle");
  // Minimum and maximum are both kHandleLength here, so the handle has exactly 43 characters.
  if (!handle.is_string() || !is_token_text(handle.get_ref<const std::string&>(), kHandleLength)) {
    return refusal(sentences::kBadHandle);
  }
  const json& expires = member(*answer, "expiresAt");
  if (!future_moment(expires, cx.now())) return refusal(sentences::kConsentLapsed);
  const auto address = validate_consent_url(member(*answer, "url"), cx.services.hosts);
  if (!address) return refusal(sentences::kBadConsentUrl);

  Connection updated;
  updated.pending = Pending{handle.get<std::string>(), bank_name, expires.get<std::uint64_t>()};
  // Stored before the browser opens: if opening fails, the handle is still on record and the
  // consent can be claimed or cancelled. If storing fails, no page is opened.
  if (auto stored = store_bank_connection(cx.services.desktop, cx.token, updated); !stored) return stored.error();
  cx.connection = std::move(updated);
  const auto opened = cx.services.open_browser ? cx.services.open_browser(*address) : common::open_in_browser(*address);
  if (!opened) return opened.error();
  return status_answer(cx);
}

Answer claim_consent(ActionContext& cx) {
  if (!cx.connection.pending) return refusal(sentences::kNoPending);
  // A copy, because cx.connection is replaced below while the bank name is still needed for the
  // answer.
  const Pending pending = *cx.connection.pending;
  json body = json::object();
  body["handle"] = pending.handle;
  auto answer = call(cx, "claim", std::move(body));
  if (!answer) return answer.error();
  const json& status = member(*answer, "status");
  if (!status.is_string()) return refusal(sentences::kBadClaimStatus);
  const auto& s = status.get_ref<const std::string&>();
  // The record stays as it is, so the claim can be repeated later.
  if (s == "pending") return status_answer(cx);
  // The consent will not come, so its pending entry is dropped, which makes room for a new start.
  // The bank name goes into the answer because the record no longer holds it.
  if (s == "denied" || s == "missing") {
    Connection updated = cx.connection;
    updated.pending.reset();
    if (auto stored = store_bank_connection(cx.services.desktop, cx.token, updated); !stored) return stored.error();
    cx.connection = std::move(updated);
    nlohmann::ordered_json out;
    out["bankName"] = pending.bank_name;
    out["status"] = s;
    return out;
  }
  // An unknown status leaves the pending consent in place.
  if (s != "authorized") return refusal(sentences::kBadClaimStatus);
  const json& token = member(*answer, "sessionToken");
  // Token, expiry and accounts are all checked before the record is touched; if one of them fails,
  // the pending consent remains stored.
  if (!token.is_string() || !valid_session_token(token.get_ref<const std::string&>())) {
    return refusal(sentences::kBadSessionToken);
  }
  const json& expires = member(*answer, "expiresAt");
  if (!future_moment(expires, cx.now())) return refusal(sentences::kConsentLapsed);
  auto accounts = parse_linked_accounts(member(*answer, "accounts"));
  if (!accounts) return accounts.error();
  Authorized authorized;
  authorized.session_token = token.get<std::string>();
  authorized.bank_name = pending.bank_name;
  authorized.expires_at = expires.get<std::uint64_t>();
  authorized.accounts = std::move(*accounts);
  authorized.account_metadata_loaded = metadata_loaded(authorized.accounts);
  // Being below 2, this makes the next status request ask for the metadata while the consent is
  // live.
  authorized.account_metadata_version = 0;
  // Built from an empty connection, so storing it removes the pending entry in the same write that
  // adds the authorised one.
  Connection updated;
  updated.authorized = std::move(authorized);
  if (auto stored = store_bank_connection(cx.services.desktop, cx.token, updated); !stored) return stored.error();
  cx.connection = std::move(updated);
  return status_answer(cx);
}

// Cancel and disconnect: only an explicit {ok: true} withdraws the consent.
Answer withdraw(ActionContext& cx, std::string_view action, json body) {
  // Uses bank_service_request rather than `call`, so that every refusing status, 410 and 429
  // included, ends in the one sentence kNotWithdrawn.
  auto answer = bank_service_request(cx.services.desktop, cx.token, cx.client, cx.services.service, action, std::move(body));
  if (!answer) return answer.error();
  const bool ok = answer->status >= 200 && answer->status <= 299 && answer->value.is_object() &&
                  member(answer->value, "ok") == json(true);
  if (!ok) return refusal(sentences::kNotWithdrawn);
  // The record is emptied only after the service has confirmed. Until then it keeps the handle or
  // token needed to try again.
  if (auto removed = store_bank_connection(cx.services.desktop, cx.token, Connection{}); !removed) return removed.error();
  cx.connection = Connection{};
  nlohmann::ordered_json out;
  out["status"] = "disconnected";
  return out;
}

Answer cancel_consent(ActionContext& cx) {
  if (!cx.connection.pending) return refusal(sentences::kNothingToCancel);
  json body = json::object();
  body["handle"] = cx.connection.pending->handle;
  return withdraw(cx, "cancel", std::move(body));
}

Answer disconnect(ActionContext& cx) {
  if (!cx.connection.authorized) return refusal(sentences::kNoAuthorized);
  // A consent past its expiry is removed from the record without asking the service, and the
  // answer names this case with its own status.
  if (!live_until(cx.now(), cx.connection.authorized->expires_at)) {
    if (auto removed = store_bank_connection(cx.services.desktop, cx.token, Connection{}); !removed) return removed.error();
    cx.connection = Connection{};
    nlohmann::ordered_json out;
    out["status"] = "expired_removed";
    return out;
  }
  json body = json::object();
  body["sessionToken"] = cx.connection.authorized->session_token;
  return withdraw(cx, "disconnect", std::move(body));
}

}  // namespace

// Checks run from the outside in: an object, an `action` that is text, a known name, then the
// field that action needs. Other members of the request are ignored.
Result<LiveAction> decode_live_action(const json& request) {
  if (!request.is_object()) {
    // The JSON library calls this type "array", while the decoder's wording is "sequence".
    return user_error(decode_error(std::string("invalid type: ") + (request.is_array() ? "sequence" : request.type_name()) +
                                   ", expected internally tagged enum Action"));
  }
  const auto tag = request.find("action");
  if (tag == request.end()) return user_error(decode_error("missing field `action`"));
  if (!tag->is_string()) return user_error(decode_error("invalid type: " + std::string(tag->type_name()) + ", expected variant identifier"));
  const auto& name = tag->get_ref<const std::string&>();
  // Sets `out` only on success. {"action":"start"} fails with "invalid args `request` for command
  // `ais_live`: missing field `bankName`".
  const auto text_field = [&](const char* key, std::string& out) -> Result<void> {
    const auto it = request.find(key);
    if (it == request.end()) return user_error(decode_error(std::string("missing field `") + key + "`"));
    if (!it->is_string()) return user_error(decode_error("invalid type: " + std::string(it->type_name()) + ", expected a string"));
    out = it->get<std::string>();
    return {};
  };
  LiveAction action;
  if (name == "status") {
    action.kind = ActionKind::status;
  } else if (name == "banks") {
    action.kind = ActionKind::banks;
  } else if (name == "start") {
    action.kind = ActionKind::start;
    if (auto f = text_field("bankName", action.bank_name); !f) return f.error();
  } else if (name == "claim") {
    action.kind = ActionKind::claim;
  } else if (name == "read") {
    action.kind = ActionKind::read;
    if (auto f = text_field("accountUid", action.account_uid); !f) return f.error();
  } else if (name == "cancel") {
    action.kind = ActionKind::cancel;
  } else if (name == "disconnect") {
    action.kind = ActionKind::disconnect;
  } else {
    return user_error(decode_error("unknown variant `" + dispatch::echoed(name) +
                                   "`, expected one of `status`, `banks`, `start`, `claim`, `read`, `cancel`, `disconnect`"));
  }
  return action;
}

Result<nlohmann::ordered_json> ais_live(LiveServices& services, std::string_view token, const json& request) {
  // Decoding comes before the busy flag, so a malformed request gets its own error even while
  // another action runs.
  auto action = decode_live_action(request);
  if (!action) return action.error();

  bool idle = false;
  // Test and set happen in one step; with a separate read and write two callers could both find
  // the flag clear.
  if (!services.operation.busy.compare_exchange_strong(idle, true)) return refusal(sentences::kBusy);
  // Created only after the flag was won, since a refused call must not clear the flag of the one
  // running. Being declared before `guard`, it is destroyed after it, so the flag clears last.
  BusyRelease release{services.operation};
  auto guard = lifecycle::begin_operation(services.lifecycle, /*allowed_during_close=*/false);
  if (!guard) return guard.error();

  auto connection = load_bank_connection(services.desktop, token);
  if (!connection) return connection.error();
  // One reading serves both the refresh decision and the direct status answer. The actions read
  // the clock anew through cx.now(), because an exchange takes time.
  const std::int64_t now = common::unix_now(services.clock);
  // Due only for a live, authorised consent whose metadata version is 0 or 1.
  const bool refresh_due = connection->authorized && live_until(now, connection->authorized->expires_at) &&
                           connection->authorized->account_metadata_version < 2;
  // Answers without building a client or reaching the network.
  if (action->kind == ActionKind::status && !refresh_due) return ordered(bank_connection_status(*connection, now));

  if (auto checked = vault::check_parent_session(services.desktop, token); !checked) return checked.error();
  auto client = common::build_http_client(services.service.http);
  if (!client) return client.error();

  // The record moves into the context, so `connection` is not to be used from here on. `client` is
  // held by reference and outlives `cx`.
  ActionContext cx{services, token, *client, std::move(*connection)};
  switch (action->kind) {
    case ActionKind::status: return refresh_status(cx);
    case ActionKind::banks: return list_banks(cx);
    case ActionKind::start: return start_consent(cx, action->bank_name);
    case ActionKind::claim: return claim_consent(cx);
    case ActionKind::read: return read_live_account(cx, action->account_uid);
    case ActionKind::cancel: return cancel_consent(cx);
    case ActionKind::disconnect: return disconnect(cx);
  }
  // Each of the seven kinds returns above; this line gives the function a result for a value
  // outside the enum's names.
  return refusal(sentences::kBadClaimStatus);
}

}  // namespace tessaryn::ais_live
