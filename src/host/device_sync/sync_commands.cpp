/*
 * Runs the device_sync command: it admits one call at a time, checks the session, looks the action
 * up by name and hands it an ActionContext. The actions here handle status, linking, preferences,
 * devices and stopping; the others in the table are declared in sync_actions.h. An action takes
 * the desktop lock in a short block or through a helper and has released it before it sends a
 * request to the service. Because the lock is dropped in between, the token is passed along and
 * the session looked up again at the next step.
 */
#include "device_sync/sync_commands.h"

#include <functional>
#include <map>

#include "device_sync/sentences.h"
#include "device_sync/sync_actions.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Answers from local data alone, without a service request, and is open to a parent session that
// is not the managing one.
Result<json> action_status(ActionContext& ctx) {
  std::optional<Config> config;
  {
    // The block ends the lock before local_sync_snapshot, which is given the desktop state and
    // token instead of the locked vault.
    auto lock = vault::lock_desktop_state(ctx.services.desktop);
    if (!lock) return lock.error();
    auto session = vault::require_parent_session(**lock, ctx.token);
    if (!session) return session.error();
    auto loaded = load_sync_config(**lock, **session);
    if (!loaded) return loaded.error();
    config = std::move(*loaded);
  }
  if (!config) return json{{"linked", false}};
  auto snapshot = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!snapshot) return snapshot.error();
  // A stopped link still reports its role and revision, but with linked false. Pending changes are
  // found by hashing the present snapshot against the baseline, so an edit that is undone again no
  // longer counts.
  return json{{"linked", !config->stopped},
              {"role", config->role},
              {"revision", config->revision},
              {"lastSyncAt", config->last_sync_at ? json(*config->last_sync_at) : json(nullptr)},
              {"automatic", config->automatic},
              {"pendingChanges", sha256_hex(*snapshot) != config->baseline_hash}};
}

// The order matters: a stopped config is archived, the new one stored, the channel created at the
// service, and only then is the first package pushed into it.
Result<json> action_enable(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  // Only the JSON value true counts as consent; 1 or the text "true" is refused.
  if (!ctx.yes("consent")) return refusal(sentences::kEnableConsent);
  {
    auto lock = vault::lock_desktop_state(ctx.services.desktop);
    if (!lock) return lock.error();
    auto session = vault::require_parent_session(**lock, ctx.token);
    if (!session) return session.error();
    auto existing = load_sync_config(**lock, **session);
    if (!existing) return existing.error();
    // An active link blocks a second one. A stopped one is first kept under its own channel id, so
    // its key and revision survive the new config.
    if (*existing) {
      if (!(*existing)->stopped) return refusal(sentences::kAlreadyLinked);
      std::string text;
      try {
        text = serialize_config(**existing);
      } catch (const json::exception&) {
        return refusal(sentences::kArchiveNotSaved);
      }
      auto archived = vault::write_profile_record(**lock, **session,
                                                  std::string(kArchivePrefix) + (*existing)->channel_id, text);
      if (!archived) return archived.error();
    }
  }
  Config config;
  config.channel_id = new_sync_id(ctx.services.random);
  config.key = new_channel_key(ctx.services.random);
  config.role = "owner";
  // Stored before the service is asked to create the channel, so the channel key is not held in
  // memory alone once the channel exists.
  if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, config); !saved) return saved.error();
  auto created = ctx.request(
      "create", json{{"channelId", config.channel_id}, {"schemaHash", sync_schema_hash()}, {"platform", "Windows"}});
  if (!created) return created.error();
  auto snapshot = local_sync_snapshot(ctx.services.desktop, ctx.token);
  if (!snapshot) return snapshot.error();
  // Expected revision 0 means nothing has been committed yet; this push commits revision 1.
  if (auto pushed = push_sync_package(ctx, config, *snapshot, 0); !pushed) return pushed.error();
  return json{{"state", "enabled"}, {"reload", true}};
}

Result<json> action_preferences(ActionContext& ctx) {
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  // A missing member arrives as null and is refused like any other non-boolean, so leaving it out
  // does not switch the setting off.
  const json automatic = ctx.member("automatic");
  if (!automatic.is_boolean()) return refusal(sentences::kPreferenceInvalid);
  config->automatic = automatic.get<bool>();
  if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, *config); !saved) return saved.error();
  return json{{"automatic", config->automatic}};
}

Result<json> action_devices(ActionContext& ctx) {
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  auto answer = ctx.request("status", json{{"channelId", config->channel_id}});
  if (!answer) return answer.error();
  // Gives null for a member the service left out, or when its answer is not an object. The role
  // reported is the service's, not the one in the local config.
  const auto pick = [&](const char* key) {
    return answer->is_object() && answer->contains(key) ? (*answer)[key] : json(nullptr);
  };
  return json{{"devices", pick("devices")}, {"role", pick("role")}};
}

Result<json> action_revoke(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  if (!ctx.yes("confirmed")) return refusal(sentences::kRevokeConfirm);
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  // The device members go out as the caller gave them, or as null when absent, and the service's
  // answer is returned unchanged.
  return ctx.request("revoke", json{{"channelId", config->channel_id},
                                    {"deviceGroup", ctx.member("deviceGroup")},
                                    {"deviceAccount", ctx.member("deviceAccount")}});
}

Result<json> action_stop(ActionContext& ctx) {
  if (auto managing = require_managing_parent(ctx.services.desktop, ctx.token); !managing) return managing.error();
  if (!ctx.yes("confirmed")) return refusal(sentences::kStopConfirm);
  auto config = load_linked_sync_config(ctx.services.desktop, ctx.token);
  if (!config) return config.error();
  // An owner erases the channel, while any other role only leaves it.
  const char* operation = config->is_owner() ? "erase" : "leave";
  auto answer = ctx.request(operation, json{{"channelId", config->channel_id}, {"confirmed", true}});
  if (!answer) return answer.error();
  // Reached only after the service agreed; a failed request leaves the link active and the stop
  // can be tried again. The config is kept and marked stopped, which is what action_enable later
  // archives.
  config->stopped = true;
  config->automatic = false;
  if (auto saved = save_sync_config(ctx.services.desktop, ctx.token, *config); !saved) return saved.error();
  reset_sync_session_state(ctx.services.sync);
  return json{{"stopped", true}};
}

using Action = Result<json> (*)(ActionContext&);
// Built once, on the first call. A new action needs a row here, since a name that is not found is
// refused as unknown.
const std::map<std::string, Action, std::less<>>& actions() {
  static const std::map<std::string, Action, std::less<>> table = {
      {"status", action_status},     {"enable", action_enable},     {"preferences", action_preferences},
      {"exchange", action_exchange}, {"apply", action_apply},       {"invite", action_invite},
      {"pending", action_pending},   {"approve", action_approve},   {"join", action_join},
      {"claim", action_claim},       {"devices", action_devices},   {"revoke", action_revoke},
      {"recoveries", action_recoveries}, {"restore_recovery", action_restore_recovery},
      {"stop", action_stop}};
  return table;
}

// Clears the single-flight flag however the action ends.
struct BusyRelease {
  std::atomic<bool>& busy;
  ~BusyRelease() { busy.store(false); }
};

}  // namespace

// Sessions with an actor set are refused. The lock ends on return, so callers that go on to use
// the vault lock it and look up the session again.
Result<void> require_managing_parent(vault::DesktopState& state, std::string_view token) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  if ((*session)->actor) return refusal(sentences::kManagingParentOnly);
  return {};
}

Result<nlohmann::ordered_json> device_sync(SyncServices& services, std::string_view token, const json& input) {
  auto guard = lifecycle::begin_operation(services.lifecycle, false);
  if (!guard) return guard.error();
  // exchange sets the flag and reads its old value in one step, so two simultaneous calls cannot
  // both see false. The release object comes after this check: created earlier, it would clear the
  // flag of the call that is still running.
  if (services.sync.busy.exchange(true)) return refusal(sentences::kBusy);
  BusyRelease release{services.sync.busy};
  if (auto checked = vault::check_parent_session(services.desktop, token); !checked) return checked.error();
  if (!input.is_object() || !input.contains("action") || !input["action"].is_string())
    return refusal(sentences::kNoAction);
  const auto& table = actions();
  const auto found = table.find(input["action"].get_ref<const std::string&>());
  if (found == table.end()) return refusal(sentences::kUnknownAction);
  // Holds references and a view of this call's arguments, so an action must not keep it beyond the
  // call.
  ActionContext ctx{services, token, input};
  auto answer = found->second(ctx);
  if (!answer) return answer.error();
  // Keys come out in alphabetical order, because the plain json type sorts them and the ordered
  // type keeps the order it parses.
  return nlohmann::ordered_json::parse(answer->dump());
}

void register_device_sync_commands(dispatch::Dispatcher& d, SyncServices& s) {
  d.register_body("device_sync", [&s](const dispatch::CommandCall& call) {
    auto answer = device_sync(s, call.args.text("sessionToken"), call.args.json("input"));
    if (!answer) return dispatch::CommandAnswer::failure(answer.error().message);
    return dispatch::CommandAnswer::success(std::move(answer).value());
  });
}

}  // namespace tessaryn::device_sync
