/*
 * Compares two sync snapshots for display and summarises a single one. snapshot_differences parses
 * both texts, then the ledger text held inside each, and reports in three passes: the ledger's
 * lists entry by entry, its settings as one block, and the remaining records by presence only.
 * json_equal decides throughout what counts as a change; the helpers above it pair entries, choose
 * a name and shorten values. snapshot_statistics works separately and counts what a checked
 * snapshot holds.
 */
#include "device_sync/sync_compare.h"

#include <map>
#include <set>

#include "device_sync/sentences.h"
#include "device_sync/sync_snapshot.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

// Caps the items listed, not the differences counted.
constexpr std::size_t kMaxItems = 100;
// Applies to each item, and counts only fields that differ.
constexpr std::size_t kMaxFields = 20;
constexpr std::size_t kMaxValueChars = 500;
constexpr std::size_t kMaxSettingsChars = 600;
constexpr std::size_t kMaxNameChars = 200;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// The first `count` characters (scalar values) of a UTF-8 text.
std::string first_chars(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  std::size_t seen = 0;
  while (at < text.size() && seen < count) {
    const auto c = static_cast<unsigned char>(text[at]);
    // The lead byte tells the length of the character, so a cut does not split one: "é" starts
    // with 0xC3 and takes 2 bytes, "€" with 0xE2 and takes 3.
    at += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++seen;
  }
  // A text that ends in the middle of a character would push the position past its end, hence the
  // min.
  return text.substr(0, std::min(at, text.size()));
}

// One line without escaping of non-ASCII characters. Invalid UTF-8 is replaced, where the default
// handler would throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Arrays and objects become text; a short number, string, boolean or null keeps its JSON type. A
// string too long for that is cut in its quoted form, so the result begins with a quotation mark.
json display(const json& value) {
  if (value.is_array() || value.is_object()) return first_chars(compact(value), kMaxValueChars);
  const std::string form = compact(value);
  if (form.size() <= kMaxValueChars) return value;
  return first_chars(form, kMaxValueChars);
}

// A missing member and an explicit null give the same answer, so callers cannot tell them apart.
json member_or_null(const json& o, const std::string& key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? json(nullptr) : *it;
}

// Returns a reference into the ledger, which must outlive it. The static empty array gives callers
// something to loop over or count when the list is missing or is no array.
const json& list_of(const json& ledger, const char* key) {
  static const json empty = json::array();
  if (!ledger.is_object()) return empty;
  const auto it = ledger.find(key);
  return it != ledger.end() && it->is_array() ? *it : empty;
}

// Entries without a text id are keyed by position, counted over all entries: the third in the list
// becomes "regel-2". Such entries are therefore paired with whatever stands at the same place on
// the other side.
std::map<std::string, json> index_list(const json& list) {
  std::map<std::string, json> out;
  std::size_t position = 0;
  for (const auto& entry : list) {
    std::string key;
    if (entry.is_object() && entry.contains("id") && entry["id"].is_string())
      key = entry["id"].get<std::string>();
    else
      key = "regel-" + std::to_string(position);
    out[key] = entry;  // a later entry with the same key wins
    ++position;
  }
  return out;
}

// Takes the first non-empty text in this order, so a local name goes before a remote eventName. A
// side without the entry is null and simply yields nothing.
std::string entry_name(const json& local, const json& remote) {
  const std::pair<const json*, const char*> candidates[] = {
      {&remote, "name"}, {&local, "name"}, {&remote, "eventName"}, {&local, "eventName"}, {&remote, "counterparty"}};
  for (const auto& [entry, key] : candidates) {
    const json value = member_or_null(*entry, key);
    if (value.is_string() && !value.get_ref<const std::string&>().empty())
      return first_chars(value.get<std::string>(), kMaxNameChars);
  }
  return "Post";
}

// With 130 differences, total is 130 while items stops at 100, so the reader can be told that more
// exist.
struct Differences {
  std::uint64_t total = 0;
  json items = json::array();
  void add(json item) {
    ++total;
    if (items.size() < kMaxItems) items.push_back(std::move(item));
  }
};

// The ledger is JSON text inside the snapshot's JSON and needs a second parse. The caller passes
// the sentences, so the error names the side that failed.
Result<json> parse_ledger(const json& snapshot, std::string_view missing, std::string_view invalid) {
  if (!snapshot.is_object() || !snapshot.contains("records") || !snapshot["records"].is_object())
    return refusal(missing);
  const auto& records = snapshot["records"];
  const auto it = records.find(std::string(kLedgerKey));
  if (it == records.end() || !it->is_string()) return refusal(missing);
  json ledger = json::parse(it->get_ref<const std::string&>(), nullptr, false);
  if (ledger.is_discarded()) return refusal(invalid);
  return ledger;
}

}  // namespace

// Stricter than the library's own comparison, which treats 1 and 1.0 as equal: here an integer
// never equals a floating-point number, at any depth.
bool json_equal(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) {
    const bool ai = a.is_number_integer(), bi = b.is_number_integer();
    if (ai != bi) return false;
    if (ai) {
      if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<std::uint64_t>() == b.get<std::uint64_t>();
      if (!a.is_number_unsigned() && !b.is_number_unsigned()) return a.get<std::int64_t>() == b.get<std::int64_t>();
      // One unsigned, one signed: equal only when the signed one is non-negative and the values match.
      const json& s = a.is_number_unsigned() ? b : a;
      const json& u = a.is_number_unsigned() ? a : b;
      // The sign is tested first because the cast would turn -1 into the largest unsigned value
      // and could match it.
      return s.get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
    }
    return a.get<double>() == b.get<double>();
  }
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    // With equal sizes, finding each key of one object in the other is enough; no extra key can
    // remain. Key order plays no part, while array order does.
    if (a.size() != b.size()) return false;
    for (const auto& item : a.items()) {
      const auto other = b.find(item.key());
      if (other == b.end() || !json_equal(item.value(), *other)) return false;
    }
    return true;
  }
  // Strings, booleans and nulls end up here; numbers and containers were handled above.
  return a == b;
}

Result<json> snapshot_statistics(std::string_view snapshot) {
  auto records = check_sync_snapshot(snapshot);
  if (!records) return records.error();
  // Both at() and the subtraction of 1 further down count on the checked snapshot holding the
  // ledger record.
  const json ledger = json::parse(records->at(std::string(kLedgerKey)), nullptr, false);
  if (ledger.is_discarded()) return refusal(sentences::kLedgerInvalid);
  const json& recurring = list_of(ledger, "recurring");
  std::uint64_t income = 0;
  for (const auto& entry : recurring)
    if (member_or_null(entry, "kind") == json("income")) ++income;
  const json& payments = list_of(ledger, "payments");
  json latest = json::array();
  // Walks back from the end of the list, not by date, and takes at most six: with 8 payments it
  // visits indexes 7 down to 2. The counter runs one above the index, so the unsigned value stops
  // at 0 without wrapping.
  for (std::size_t i = payments.size(); i > 0 && latest.size() < 6; --i) {
    const json& p = payments[i - 1];
    latest.push_back(json{{"date", member_or_null(p, "date")},
                          {"amount", member_or_null(p, "amount")},
                          {"name", member_or_null(p, "eventName")}});
  }
  // The recurring count includes the income entries that are also counted apart.
  return json{{"income", income},
              {"recurring", recurring.size()},
              {"invoices", list_of(ledger, "invoices").size()},
              {"debts", list_of(ledger, "debts").size()},
              {"payments", payments.size()},
              {"bankTransactions", list_of(ledger, "bankTransactions").size()},
              {"moduleRecords", records->size() - 1},
              {"latestPayments", std::move(latest)}};
}

Result<json> snapshot_differences(std::string_view local_text, std::string_view remote_text) {
  const json local = json::parse(local_text, nullptr, false);
  if (local.is_discarded()) return refusal(sentences::kLocalStateInvalid);
  const json remote = json::parse(remote_text, nullptr, false);
  if (remote.is_discarded()) return refusal(sentences::kRemoteStateInvalid);
  auto local_ledger = parse_ledger(local, sentences::kLocalLedgerMissing, sentences::kLocalLedgerInvalid);
  if (!local_ledger) return local_ledger.error();
  auto remote_ledger = parse_ledger(remote, sentences::kRemoteLedgerMissing, sentences::kRemoteLedgerInvalid);
  if (!remote_ledger) return remote_ledger.error();

  Differences out;
  const std::pair<const char*, const char*> sections[] = {{"recurring", "Vaste lasten en inkomsten"},
                                                          {"invoices", "Losse rekeningen"},
                                                          {"debts", "Schulden en regelingen"},
                                                          {"payments", "Betalingen"},
                                                          {"extraIncomes", "Eenmalige inkomsten"},
                                                          {"bankTransactions", "Banktransacties"}};
  for (const auto& [list, title] : sections) {
    const auto mine = index_list(list_of(*local_ledger, list));
    const auto theirs = index_list(list_of(*remote_ledger, list));
    // Joins the keys of both sides so that added and removed entries show up too. The set is
    // sorted, which makes the order of the items the same on every run.
    std::set<std::string> keys;
    for (const auto& [k, v] : mine) keys.insert(k);
    for (const auto& [k, v] : theirs) keys.insert(k);
    for (const auto& key : keys) {
      const auto a = mine.find(key);
      const auto b = theirs.find(key);
      // An entry missing on one side becomes null, and its fields then show null on that side.
      const json l = a == mine.end() ? json(nullptr) : a->second;
      const json r = b == theirs.end() ? json(nullptr) : b->second;
      if (json_equal(l, r)) continue;
      std::set<std::string> names;
      for (const json* side : {&l, &r})
        if (side->is_object())
          for (const auto& item : side->items()) names.insert(item.key());
      json fields = json::array();
      for (const auto& name : names) {
        const json lv = member_or_null(l, name);
        const json rv = member_or_null(r, name);
        if (json_equal(lv, rv)) continue;
        // Tested after the equality check, so equal fields do not use up room; the twenty-first
        // differing field ends the list.
        if (fields.size() >= kMaxFields) break;
        fields.push_back(json{{"field", name}, {"local", display(lv)}, {"remote", display(rv)}});
      }
      // The item is added even when no field is listed: {"note":null} against {} differs as an
      // object, yet note reads as null on both sides.
      out.add(json{{"section", title}, {"name", entry_name(l, r)}, {"fields", std::move(fields)}});
    }
  }

  const json ls = member_or_null(*local_ledger, "settings");
  const json rs = member_or_null(*remote_ledger, "settings");
  // Settings count as one difference, however many values in them changed.
  if (!json_equal(ls, rs))
    out.add(json{{"section", "Instellingen en planning"},
                 {"name", "settings"},
                 {"fields", json::array({json{{"field", "settings"},
                                              {"local", first_chars(compact(ls), kMaxSettingsChars)},
                                              {"remote", first_chars(compact(rs), kMaxSettingsChars)}}})}});

  // Leaves the ledger out, since its contents were compared above and would otherwise be counted
  // again.
  const auto records_of = [](const json& snapshot) {
    std::map<std::string, json> out;
    if (snapshot.is_object() && snapshot.contains("records") && snapshot["records"].is_object())
      for (const auto& item : snapshot["records"].items())
        if (item.key() != kLedgerKey) out[item.key()] = item.value();
    return out;
  };
  const auto mine = records_of(local);
  const auto theirs = records_of(remote);
  std::set<std::string> keys;
  for (const auto& [k, v] : mine) keys.insert(k);
  for (const auto& [k, v] : theirs) keys.insert(k);
  for (const auto& key : keys) {
    const auto a = mine.find(key);
    const auto b = theirs.find(key);
    const json l = a == mine.end() ? json(nullptr) : a->second;
    const json r = b == theirs.end() ? json(nullptr) : b->second;
    if (json_equal(l, r)) continue;
    std::string name;
    if (key.rfind(kDocumentPrefix, 0) == 0) {
      name = "Documentbestand";
    } else {
      // Strips the module prefix and version ending for display: "__premium_abc_v1" becomes "abc".
      // The view points into the key, which stays alive in the set.
      std::string_view k = key;
      while (k.substr(0, 10) == "__premium_") k.remove_prefix(10);
      while (k.size() >= 3 && k.substr(k.size() - 3) == "_v1") k.remove_suffix(3);
      name = std::string(k);
    }
    // States only whether each side has the record; its contents are not put in the answer.
    out.add(json{{"section", "Modules en documenten"},
                 {"name", name},
                 {"fields", json::array({json{{"field", "inhoud"},
                                              {"local", a == mine.end() ? "Niet aanwezig" : "Aanwezig / lokale versie"},
                                              {"remote",
                                               b == theirs.end() ? "Niet aanwezig" : "Aanwezig / andere versie"}}})}});
  }
  // The size is read before items is moved out.
  const auto shown = out.items.size();
  return json{{"total", out.total}, {"shown", shown}, {"items", std::move(out.items)}};
}

}  // namespace tessaryn::device_sync
