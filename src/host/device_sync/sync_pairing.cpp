// Pairing a new device: invite, pending and approve on the owner; join and claim on the member.
#include <nlohmann/json.hpp>

#include "device_sync/pairing_crypto.h"
#include "device_sync/safety_copy.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_actions.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Gives 0 when the expiry is missing or json_u64 does not accept it. The slot tests compare
// ctx.now() >= expires_at, so a pairing stored with 0 counts as expired from the start.
std::uint64_t expiry_of(const json& answer) {
  if (!answer.is_object() || !answer.contains("expiresAt")) return 0;
  return json_u64(answer["expiresAt"]).value_or(0);
}

// Null stands both for a missing key and for an answer that is no object, so callers can test or
// forward the result without checking the answer's shape first.
json member_of(const json& o, const char* key) { return o.is_object() && o.contains(key) ? o[key] : json(nullptr); }

// Has to hold before get or get_ref reads a member as a string, since both throw on a value of
// another type.
bool is_text(const json& o, const char* key) { return o.is_object() && o.contains(key) && o[key].is_string(); }

}  // namespace

// The owner's first step: sends a fresh public key for the channel and keeps the private half in
// the pairing slot, where action_pending uses it once a device has joined.
Result<json> action_invite(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  if (config->role != "owner") return refusal(sentences::kInviteOnOwner);
  auto pair = new_pairing_key_pair();
  if (!pair) return pair.error();
  auto answer = ctx.request("invite", json{{"channelId", config->channel_id}, {"publicKey", pair->public_key}});
  if (!answer) return answer.error();
  // Fetched before the slot is locked, in keeping with the lock order noted in action_approve.
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  const std::uint64_t expires = expiry_of(*answer);
  {
    // Locked only after the service has answered, so the slot is not held during the exchange and
    // a failed invite leaves an earlier pairing in place.
    auto slot = ctx.services.sync.pairing.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    PairingSession pairing;
    pairing.account_id = identity->account_id;
    pairing.public_key = pair->public_key;
    pairing.channel_id = config->channel_id;
    pairing.expires_at = expires;
    // request_id, check_code and pair_key stay unset here; action_pending fills them in when the
    // joining device's public key is known. Assigning the whole session drops whatever pairing the
    // slot held before.
    pairing.private_key = std::move(pair->private_key);
    **slot = std::move(pairing);
  }
  return json{{"state", "inviting"}, {"code", member_of(*answer, "code")}, {"expiresAt", member_of(*answer, "expiresAt")}};
}

// The owner's poll. It answers "waiting" until the service reports a request; the first poll that
// sees one derives the pair key and check code into the slot, and later polls show the same code
// again.
Result<json> action_pending(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  auto answer = ctx.request("pending", json{{"channelId", config->channel_id}});
  if (!answer) return answer.error();
  const json pending = member_of(*answer, "pending");
  if (pending.is_null()) return json{{"state", "waiting"}};
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  auto slot = ctx.services.sync.pairing.lock();
  if (!slot) return refusal(sentences::kSlotBusy);
  auto& pairing = **slot;
  if (!pairing || ctx.now() >= pairing->expires_at) return refusal(sentences::kCodeExpired);
  if (!is_text(pending, "request_id")) return refusal(sentences::kRequestIdInvalid);
  const std::string request_id = pending["request_id"].get<std::string>();
  // The request must belong to the invite in the slot: same channel, same account, and the public
  // key that this invite sent. A request made for an earlier invite carries that invite's key and
  // is refused here.
  if (pairing->channel_id != config->channel_id || !is_text(pending, "owner_public") ||
      pending["owner_public"].get_ref<const std::string&>() != pairing->public_key ||
      pairing->account_id != identity->account_id)
    return refusal(sentences::kOtherSession);
  // The private key is moved into the derivation, so once it has succeeded later polls rely on the
  // stored pair_key and check_code.
  if (!pairing->pair_key) {
    if (!is_text(pending, "peer_public")) return refusal(sentences::kDeviceKeyMissing);
    const auto& peer = pending["peer_public"].get_ref<const std::string&>();
    // The owner's key comes before the joining device's key. action_join passes them in the same
    // order, although there the last one is its own; swapping them on one side would give the two
    // devices different transcripts.
    const std::string transcript = pairing_transcript(pairing->channel_id, request_id, pairing->public_key, peer);
    if (!pairing->private_key) return refusal(sentences::kNewCode);
    auto key = derive_pair_key(std::move(pairing->private_key), peer, transcript);
    if (!key) return key.error();
    pairing->check_code = pairing_check_code(*key);
    pairing->pair_key = std::move(*key);
    // Set under the same lock as pair_key: action_approve tests only pair_key before it
    // dereferences request_id.
    pairing->request_id = request_id;
  }
  // The derived key is tied to the first request seen. If it was derived for request "a" and the
  // service now reports "b", the poll is refused instead of showing a's check code for b.
  if (pairing->request_id != request_id) return refusal(sentences::kRequestChangedMeanwhile);
  return json{{"state", "confirm"},
              {"checkCode", *pairing->check_code},
              {"platform", member_of(pending, "peer_platform")},
              {"requestId", request_id}};
}

// The owner's last step: wraps the channel key with the pair key and sends it under the request id
// whose check code was shown. It needs an earlier action_pending, which derives that pair key.
Result<json> action_approve(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  if (!ctx.yes("confirmed")) return refusal(sentences::kApproveConfirm);
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  const json wanted = ctx.member("requestId");
  std::string request_id;
  SecureBytes pair_key;
  json wrapped;
  {
    auto slot = ctx.services.sync.pairing.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    auto& pairing = **slot;
    // With a request id in the slot, the caller must name exactly that one. Before action_pending
    // has stored one, a call without an id matches, so it reaches the pair_key test below and is
    // told to check both devices first, not that there is no pairing.
    const bool same_request = pairing && (pairing->request_id ? wanted.is_string() &&
                                                                    wanted.get_ref<const std::string&>() ==
                                                                        *pairing->request_id
                                                              : !wanted.is_string());
    if (!pairing || ctx.now() >= pairing->expires_at || pairing->channel_id != config->channel_id || !same_request)
      return refusal(sentences::kApproveNoPairing);
    if (!pairing->pair_key) return refusal(sentences::kCheckBothFirst);
    // Copied, not moved: wrapping and sending happen after the slot is released, and the slot
    // keeps its own key in case the approval has to be repeated.
    pair_key = SecureBytes(pairing->pair_key->span());
    request_id = *pairing->request_id;
  }
  // The slot is released first: the desktop lock is never taken while a slot is held.
  if (auto checked = vault::check_parent_session(ctx.services.desktop, ctx.token); !checked) return checked.error();
  auto sealed = wrap_channel_key(ctx.services.random, pair_key, config->channel_id, config->key);
  if (!sealed) return sealed.error();
  wrapped = std::move(*sealed);
  auto answer = ctx.request(
      "approve", json{{"channelId", config->channel_id}, {"requestId", request_id}, {"wrappedKey", wrapped}});
  if (!answer) return answer.error();
  // Cleared only after the request succeeded, so a failed approval can be repeated until the
  // pairing expires. If the slot cannot be locked, the answer is still returned.
  if (auto slot = ctx.services.sync.pairing.lock()) (*slot)->reset();
  return std::move(*answer);
}

// The member's first step: trades the code and its own public key for the owner's key, derives the
// pair key at once and leaves it in the slot for action_claim.
Result<json> action_join(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  if (!ctx.yes("confirmed")) return refusal(sentences::kJoinConfirm);
  {
    // The desktop lock covers just this check and is released before the request. An account that
    // already has sync settings is refused before anything is sent.
    auto lock = vault::lock_desktop_state(ctx.services.desktop);
    if (!lock) return lock.error();
    auto session = vault::require_parent_session(**lock, ctx.token);
    if (!session) return session.error();
    auto existing = load_sync_config(**lock, **session);
    if (!existing) return existing.error();
    if (*existing) return refusal(sentences::kAccountAlreadyLinked);
  }
  auto pair = new_pairing_key_pair();
  if (!pair) return pair.error();
  auto answer = ctx.request("join", json{{"code", ctx.member("code")},
                                         {"publicKey", pair->public_key},
                                         {"schemaHash", sync_schema_hash()},
                                         {"platform", "Windows"}});
  if (!answer) return answer.error();
  if (!is_text(*answer, "channelId")) return refusal(sentences::kChannelMissing);
  if (!is_text(*answer, "requestId")) return refusal(sentences::kRequestMissing);
  if (!is_text(*answer, "ownerPublic")) return refusal(sentences::kDeviceKeyMissing);
  const std::string channel_id = (*answer)["channelId"].get<std::string>();
  const std::string request_id = (*answer)["requestId"].get<std::string>();
  const std::string owner_public = (*answer)["ownerPublic"].get<std::string>();
  const std::string transcript = pairing_transcript(channel_id, request_id, owner_public, pair->public_key);
  auto key = derive_pair_key(std::move(pair->private_key), owner_public, transcript);
  if (!key) return key.error();
  const std::string code = pairing_check_code(*key);
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  {
    auto slot = ctx.services.sync.pairing.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    // The private key is not stored: the pair key already exists, and action_claim needs nothing
    // else to unwrap the channel key.
    PairingSession pairing;
    pairing.account_id = identity->account_id;
    pairing.public_key = pair->public_key;
    pairing.channel_id = channel_id;
    pairing.request_id = request_id;
    pairing.check_code = code;
    pairing.expires_at = expiry_of(*answer);
    pairing.pair_key = std::move(*key);
    **slot = std::move(pairing);
  }
  return json{{"state", "confirm_on_owner"}, {"checkCode", code}};
}

// The member's poll and last step. The slot is read, released while the identity and the service
// are asked, then locked again to unwrap the key.
Result<json> action_claim(ActionContext& ctx) {
  std::string request_id;
  std::string account_id;
  {
    auto slot = ctx.services.sync.pairing.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    auto& pairing = **slot;
    if (!pairing || ctx.now() >= pairing->expires_at) return refusal(sentences::kClaimExpired);
    if (!pairing->request_id) return refusal(sentences::kNoRequest);
    request_id = *pairing->request_id;
    account_id = pairing->account_id;
  }
  auto identity = vault::sync_identity(ctx.services.desktop, ctx.token);
  if (!identity) return identity.error();
  if (account_id != identity->account_id) return refusal(sentences::kClaimOtherAccount);
  auto answer = ctx.request("pair_status", json{{"requestId", request_id}});
  if (!answer) return answer.error();
  const json status = member_of(*answer, "status");
  if (!status.is_string() || status.get_ref<const std::string&>() != "approved") return json{{"state", "waiting"}};
  Config config;
  {
    auto slot = ctx.services.sync.pairing.lock();
    if (!slot) return refusal(sentences::kSlotBusy);
    auto& pairing = **slot;
    // The slot may have been cleared or refilled while the request ran, and the wrapped key
    // belongs to the id that was asked about. An unset request_id also compares unequal to a
    // string and is refused.
    if (!pairing || pairing->request_id != request_id) return refusal(sentences::kRequestChanged);
    auto key = unwrap_channel_key(pairing->pair_key ? &*pairing->pair_key : nullptr, pairing->channel_id,
                                  member_of(*answer, "wrappedKey"));
    if (!key) return key.error();
    config.channel_id = pairing->channel_id;
    config.key = std::move(*key);
  }
  config.role = "member";
  auto local = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!local) return local.error();
  // Comes before the settings are saved: if the copy fails, the function returns and the account
  // stays unlinked.
  if (auto copied = make_safety_copy(ctx.services.desktop, ctx.token, ctx.services.random, config, *local); !copied)
    return copied.error();
  // Hashes the same text the safety copy was made from, so the baseline and the copy describe one
  // state.
  config.baseline_hash = sha256_hex(*local);
  if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, config); !saved) return saved.error();
  // Failures before this point leave the slot filled, so the claim can be repeated until the
  // pairing expires.
  if (auto slot = ctx.services.sync.pairing.lock()) (*slot)->reset();
  return json{{"state", "paired"}, {"reload", true}};
}

}  // namespace tessaryn::device_sync
