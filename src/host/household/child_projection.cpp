/*
 * Derives from a parent's ledger the reduced record that a child may see, and stores it among the
 * child's own records. A refresh lists the parent's child links, unwraps each child's key, builds
 * the projection with the parent's session and writes it with the child's scope. The parsed ledger
 * and growth record are held in one struct that is shared across the children of a refresh. The
 * single-member entry point runs the same builder but returns the result without writing it.
 */
#include <algorithm>
#include <optional>
#include <string>

#include "common/clock.h"
#include "household/child_accounts.h"
#include "household/household.h"
#include "household/sentences.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"

namespace tessaryn::household {
namespace {

using json = nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

constexpr std::size_t kMaxReceived = 30;

// The member of an object as it stands, or null when the object lacks it (or is no object). A reference
// into `object`, so chains of look-ups copy nothing.
const json& field(const json& object, const char* key) {
  // Static, so the reference handed back for a missing member stays valid. A reference to a found
  // member lives only as long as the object passed in, so don't pass a temporary and keep the
  // result.
  static const json null_value;
  if (!object.is_object()) return null_value;
  const auto it = object.find(key);
  return it == object.end() ? null_value : *it;
}

// Copies just the listed keys and writes null for those that are absent, so the output has the
// same shape for every row and other members of the source stay behind.
json reduced(const json& object, std::initializer_list<const char*> keys) {
  json out = json::object();
  for (const char* key : keys) out[key] = field(object, key);
  return out;
}

// Lets the loops below run zero times over a missing or mistyped list instead of failing.
const json& array_or_empty(const json& value) {
  static const json empty = json::array();
  return value.is_array() ? value : empty;
}

bool is_text(const json& value, std::string_view text) {
  return value.is_string() && value.get_ref<const std::string&>() == text;
}

// Carries no birth date, permissions or allowance; readers of the projection have to cope with
// their absence.
json disabled_projection(std::int64_t now) {
  return json{{"enabled", false}, {"goals", json::array()}, {"name", "Kinderaccount"}, {"received", json::array()},
              {"updatedAt", now}};
}

// Without a ledger record there is nothing to project, which is an error of its own, distinct from
// text that does not parse. The parsed value need not be an object, as the look-ups through field
// tolerate other types.
Result<json> read_ledger(vault::VaultState& vault, const vault::Session& parent) {
  auto text = vault::read_profile_record(vault, parent, vault::kLedgerKey);
  if (!text) return text.error();
  if (!*text) return sentence(sentences::kSaveFamilyFirst);
  json ledger = json::parse(**text, nullptr, false);
  if (ledger.is_discarded()) return sentence(sentences::kFamilyLedgerInvalid);
  return ledger;
}

json received_payments(const json& ledger, const std::optional<std::string>& source_id) {
  json received = json::array();
  if (!source_id) return received;
  // The closing colon keeps ids apart that begin alike: for source a1, an event recurring:a1:x
  // belongs, while recurring:a12:x does not.
  const std::string occurrence = "recurring:" + *source_id + ":";
  std::vector<json> rows;
  for (const auto& p : array_or_empty(field(ledger, "payments"))) {
    const json source = field(p, "sourceId");
    const json event = field(p, "eventId");
    const bool belongs = is_text(source, *source_id) ||
                         (event.is_string() && event.get_ref<const std::string&>().starts_with(occurrence));
    if (belongs) rows.push_back(reduced(p, {"date", "amount"}));
  }
  // Newest first by the date text; rows without a text date after every dated one.
  std::stable_sort(rows.begin(), rows.end(), [](const json& a, const json& b) {
    const bool da = a["date"].is_string(), db = b["date"].is_string();
    if (da != db) return da;
    if (!da) return false;
    // Must stay a strict comparison, since the sort requires that equal rows come before neither.
    // Texts compare in time order when written year first: 2024-03-01 goes ahead of 2024-02-28.
    // Rows with equal dates keep their ledger order.
    return a["date"].get_ref<const std::string&>() > b["date"].get_ref<const std::string&>();
  });
  // Cutting after the sort drops the oldest rows; of 31 dated payments the earliest goes.
  if (rows.size() > kMaxReceived) rows.resize(kMaxReceived);
  for (auto& r : rows) received.push_back(std::move(r));
  return received;
}

// The junior-growth record of the parent, parsed (discarded when absent or unreadable).
Result<json> growth_record(vault::VaultState& vault, const vault::Session& parent) {
  // A failed read is an error, whereas an absent or unparsable record is a normal result that
  // growth_settings turns into defaults.
  auto text = vault::read_profile_record(vault, parent, kGrowthStoreKey);
  if (!text) return text.error();
  return *text ? json::parse(**text, nullptr, false) : json(json::value_t::discarded);
}

json growth_settings(const json& record, std::string_view member_id) {
  // The defaults apply only when there is no usable record at all. A record that parses but lacks
  // weeklyTarget yields null for it, not 2.
  if (record.is_discarded())
    return json{{"disabledLessons", json::array()}, {"goals", json::array()}, {"weeklyTarget", 2}};
  const json& data = field(record, "data");
  json goals = json::array();
  for (const auto& g : array_or_empty(field(data, "goals")))
    if (is_text(field(g, "memberId"), member_id)) goals.push_back(reduced(g, {"id", "name", "targetDate", "completed"}));
  return json{{"disabledLessons", field(data, "disabledLessons")},
              {"goals", std::move(goals)},
              {"weeklyTarget", field(data, "weeklyTarget")}};
}

// What the projections of a parent's children read: the ledger, and the growth record once a child
// needs it. A refresh reads and parses them once for every child.
struct ParentRecords {
  json ledger;
  // Empty means not read yet. A discarded value also counts as read, so an absent record is not
  // fetched again for the next child.
  std::optional<json> growth;

  Result<const json*> growth_of(vault::VaultState& vault, const vault::Session& parent) {
    if (!growth) {
      auto record = growth_record(vault, parent);
      if (!record) return record.error();
      growth = std::move(record).value();
    }
    // Points into this struct and is valid only while the struct lives and growth is not replaced.
    return &*growth;
  }
};

Result<json> projection_of(vault::VaultState& vault, const vault::Session& parent, ParentRecords& records,
                           std::string_view member_id) {
  const json& ledger = records.ledger;
  const std::int64_t now = common::unix_now(vault.services.clock);
  const json& family = field(field(ledger, "settings"), "family");

  const json* member = nullptr;
  const json& members = array_or_empty(field(family, "members"));
  for (const auto& m : members)
    if (is_text(field(m, "id"), member_id) && is_text(field(m, "role"), "child")) {
      member = &m;
      break;
    }
  // A member who is gone or no longer has the child role gets a disabled projection rather than an
  // error, so a refresh overwrites the child's earlier data. This exit comes before the growth
  // record is read.
  if (!member) return disabled_projection(now);

  // The pocket-money agreement: its source id counts for the payments even without a matching item.
  std::optional<std::string> source_id;
  json allowance = nullptr;
  for (const auto& a : array_or_empty(field(family, "allowances"))) {
    if (!is_text(field(a, "memberId"), member_id)) continue;
    const json source = field(a, "sourceId");
    if (source.is_string()) source_id = source.get<std::string>();
    // The first agreement of this member decides, even if its source id is not text; later ones
    // are not tried.
    break;
  }
  if (source_id) {
    for (const auto& item : array_or_empty(field(ledger, "recurring")))
      if (is_text(field(item, "id"), *source_id) && is_text(field(item, "kind"), "expense")) {
        allowance = reduced(item, {"amount", "frequency", "weekday", "day", "startDate", "endDate"});
        break;
      }
  }

  json goals = json::array();
  for (const auto& g : array_or_empty(field(family, "goals")))
    if (is_text(field(g, "memberId"), member_id)) goals.push_back(reduced(g, {"id", "name", "target", "saved"}));

  auto growth = records.growth_of(vault, parent);
  if (!growth) return growth.error();


  const json birth = field(*member, "birthDate");
  json projection = json::object();
  projection["enabled"] = true;
  projection["name"] = field(*member, "name");
  projection["icon"] = field(*member, "icon");
  // A birth date that is not text becomes null, which build_child_profile treats as no date.
  projection["birthDate"] = birth.is_string() ? birth : json(nullptr);
  projection["permissions"] = field(*member, "permissions");
  projection["allowance"] = std::move(allowance);
  projection["goals"] = std::move(goals);
  projection["received"] = received_payments(ledger, source_id);
  projection["growthSettings"] = growth_settings(**growth, member_id);
  projection["updatedAt"] = now;
  return projection;
}

}  // namespace

Result<json> build_child_projection(vault::VaultState& vault, const vault::Session& parent,
                                    std::string_view member_id) {
  auto ledger = read_ledger(vault, parent);
  if (!ledger) return ledger.error();
  ParentRecords records{std::move(ledger).value(), std::nullopt};
  return projection_of(vault, parent, records, member_id);
}

Result<void> refresh_child_projections(vault::DesktopState&, vault::VaultState& vault, const vault::Session& session) {
  // The work needs the parent's ledger and data key, so a child session succeeds without doing
  // anything.
  if (session.is_child()) return {};
  auto links = child_links(vault.connection, session.scope.id, false,
                           {sentences::kChildLinksReadFailed, sentences::kChildLinkInvalid});
  if (!links) return links.error();
  // Filled at the first link, so a parent without linked children succeeds even if no ledger was
  // ever saved.
  std::optional<ParentRecords> records;
  for (const auto& link : *links) {
    auto key = unwrap_child_key(vault, session, link.child_id);
    if (!key) return key.error();
    const vault::Session scope = child_scope(link.child_id, std::move(key).value());
    if (!records) {
      auto ledger = read_ledger(vault, session);
      if (!ledger) return ledger.error();
      records.emplace(ParentRecords{std::move(ledger).value(), std::nullopt});
    }
    auto projection = projection_of(vault, session, *records, link.member_id);
    if (!projection) return projection.error();
    // An error ends the loop here; projections already written for earlier links are not undone by
    // this function.
    if (auto written = vault::write_profile_record(vault, scope, kProjectionKey, projection->dump()); !written)
      return written.error();
  }
  return {};
}

}  // namespace tessaryn::household
