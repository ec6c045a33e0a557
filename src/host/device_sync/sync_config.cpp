/*
 * Turns the connection record into a Config and back, and reads and writes it in the vault. Text
 * from the vault passes through the strict reader in parse_config, and serialize_config produces
 * the text that goes back. The two linked entry points take the desktop lock first, then check the
 * parent session, and touch the record last, with the lock still held. Damaged text and an absent
 * record stay separate outcomes.
 */
#include "device_sync/sync_config.h"

#include "common/json_unique.h"

#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "device_sync/sentences.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

bool read_text(const json& o, const char* key, std::string& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
bool read_u64(const json& o, const char* key, std::uint64_t& out) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}
// Unlike the other readers, a missing key succeeds here and leaves the default of Config in place.
// Only a value of another type fails.
bool read_bool(const json& o, const char* key, bool& out) {
  const auto it = o.find(key);
  if (it == o.end()) return true;
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

}  // namespace

std::optional<Config> parse_config(std::string_view text) {
  const auto parsed = common::parse_json_unique_keys(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& v = *parsed;
  Config c;
  if (!read_text(v, "channelId", c.channel_id) || !read_text(v, "key", c.key) ||
      !read_text(v, "baselineHash", c.baseline_hash) || !read_u64(v, "revision", c.revision) ||
      !read_text(v, "role", c.role) || !read_bool(v, "stopped", c.stopped) || !read_bool(v, "automatic", c.automatic))
    return std::nullopt;
  // A missing key and an explicit null both mean that no time is recorded; serialize_config writes
  // the null form.
  if (const auto it = v.find("lastSyncAt"); it != v.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) return std::nullopt;
    c.last_sync_at = it->get<std::uint64_t>();
  }
  return c;
}

std::string serialize_config(const Config& c) {
  nlohmann::ordered_json o;
  o["channelId"] = c.channel_id;
  o["key"] = c.key;
  o["baselineHash"] = c.baseline_hash;
  o["revision"] = c.revision;
  o["lastSyncAt"] = c.last_sync_at ? nlohmann::ordered_json(*c.last_sync_at) : nlohmann::ordered_json(nullptr);
  o["role"] = c.role;
  o["stopped"] = c.stopped;
  o["automatic"] = c.automatic;
  return o.dump();
}

Result<std::optional<Config>> load_sync_config(vault::VaultState& vault, const vault::Session& session) {
  auto text = vault::read_profile_record(vault, session, kConfigKey);
  if (!text) return text.error();
  // The outer result carries failures and the inner optional carries absence, so a vault without a
  // record is no error here. Callers that need a link turn it into one themselves.
  if (!*text) return std::optional<Config>{};
  auto config = parse_config(**text);
  if (!config) return user_error(std::string(sentences::kConfigDamaged));
  return std::optional<Config>(std::move(*config));
}

Result<Config> load_linked_sync_config(vault::DesktopState& state, std::string_view token) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  auto config = load_sync_config(**lock, **session);
  if (!config) return config.error();
  if (!*config) return user_error(std::string(sentences::kNotLinked));
  return std::move(**config);
}

Result<void> save_sync_config(vault::DesktopState& state, std::string_view token, const Config& config) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  std::string text;
  // dump() throws when a string is not valid UTF-8; catching it here keeps the old record
  // untouched.
  try {
    text = serialize_config(config);
  } catch (const nlohmann::json::exception&) {
    return user_error(std::string(sentences::kConfigNotSaved));
  }
  return vault::write_profile_record(**lock, **session, kConfigKey, text);
}

}  // namespace tessaryn::device_sync
