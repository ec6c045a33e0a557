/*
 * Keeps the activity log as one JSON array in a single profile record: an append reads the whole
 * array, adds its entry, drops the oldest surplus and writes everything back, relying on the
 * caller's lock to keep that sequence undivided.
 */
#include <string>

#include "household/household.h"
#include "household/sentences.h"
#include "vault/record_store.h"

namespace tessaryn::household {
namespace {

constexpr std::string_view kAuditKey = "__household_audit_v1";
constexpr std::size_t kMaxAuditEntries = 1000;

}  // namespace

Result<void> append_household_audit(vault::VaultState& vault, const vault::Session& session,
                                    std::string_view action) {
  if (session.is_child()) return {};
  auto stored = vault::read_profile_record(vault, session, kAuditKey);
  if (!stored) return stored.error();

  // A missing or damaged log never blocks the household: it starts over.
  nlohmann::ordered_json log = nlohmann::ordered_json::array();
  if (*stored) {
    auto parsed = nlohmann::ordered_json::parse(**stored, nullptr, false);
    if (parsed.is_array()) log = std::move(parsed);
  }

  nlohmann::ordered_json entry;
  entry["at"] = common::unix_now(vault.services.clock);
  // A second parent works in the owner's scope but carries an actor of its own, so the entry names
  // the person who acted, not the administration.
  entry["actorId"] = session.actor ? session.actor->id : session.scope.id;
  entry["action"] = std::string(action);
  log.push_back(std::move(entry));
  // Newest entries stand last, so the surplus leaves from the front: 1,001 entries lose one.
  if (log.size() > kMaxAuditEntries) log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(log.size() - kMaxAuditEntries));

  std::string text;
  try {
    text = log.dump();
  } catch (const nlohmann::json::exception&) {
    return user_error(std::string(sentences::kActivityNotSaved));
  }
  return vault::write_profile_record(vault, session, kAuditKey, text);
}

}  // namespace tessaryn::household
