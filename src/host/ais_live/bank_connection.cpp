/*
 * Keeps the bank connection as JSON text in a profile record and checks the account lists that the
 * bank service answers. Loading and storing each take the desktop lock, require a parent session
 * and then pass the text through the parser or the serialiser. The stored text is read strictly,
 * so one malformed field rejects the whole record, while a service list may lose a doubtful label,
 * digit group or type and still be accepted. Status and merging work on values in memory, so a
 * merged result lasts only if the caller stores it.
 */
#include "ais_live/bank_connection.h"

#include "common/json_unique.h"

#include <algorithm>
#include <set>
#include <vector>

#include "ais_live/live_sentences.h"
#include "common/uuid.h"
#include "enable_banking_normalize/unicode_text.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_live {
namespace {

using nlohmann::json;
using enable_banking_normalize::decode_utf8;
using enable_banking_normalize::is_unicode_white_space;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Readers of one member: false when the value breaks the rule; an absent optional member leaves `out` empty.
bool read_text(const json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
// An explicit null counts as absent; any other value that is no string is an error.
bool read_optional_text(const json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}
bool read_u64(const json& object, const char* key, std::uint64_t& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}
bool read_optional_u64(const json& object, const char* key, std::optional<std::uint64_t>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_number_unsigned()) return false;
  out = it->get<std::uint64_t>();
  return true;
}

// Checks types and not content: the uid's form and the label's text are tested in
// parse_linked_accounts, before an account enters the list.
std::optional<Account> read_account(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Account a;
  if (!read_text(value, "uid", a.uid) || !read_optional_text(value, "label", a.label) ||
      !read_optional_text(value, "ibanLast4", a.iban_last4) ||
      !read_optional_text(value, "accountType", a.account_type) ||
      !read_optional_u64(value, "lastSuccessfulSyncAt", a.last_successful_sync_at)) {
    return std::nullopt;
  }
  return a;
}

std::optional<Pending> read_pending(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Pending p;
  if (!read_text(value, "handle", p.handle) || !read_text(value, "bankName", p.bank_name) ||
      !read_u64(value, "expiresAt", p.expires_at)) {
    return std::nullopt;
  }
  return p;
}

// The accounts array must be present but may be empty, and one unreadable account rejects the
// whole session. The two metadata members may be missing, in which case the defaults false and 0
// stand.
std::optional<Authorized> read_authorized(const json& value) {
  if (!value.is_object()) return std::nullopt;
  Authorized a;
  if (!read_text(value, "sessionToken", a.session_token) || !read_text(value, "bankName", a.bank_name) ||
      !read_u64(value, "expiresAt", a.expires_at)) {
    return std::nullopt;
  }
  const auto accounts = value.find("accounts");
  if (accounts == value.end() || !accounts->is_array()) return std::nullopt;
  for (const auto& item : *accounts) {
    auto account = read_account(item);
    if (!account) return std::nullopt;
    a.accounts.push_back(std::move(*account));
  }
  // Unlike the optional account fields, a null here is refused, as it is no boolean.
  if (const auto it = value.find("accountMetadataLoaded"); it != value.end()) {
    if (!it->is_boolean()) return std::nullopt;
    a.account_metadata_loaded = it->get<bool>();
  }
  if (const auto it = value.find("accountMetadataVersion"); it != value.end()) {
    // The range is checked before narrowing, since 256 would otherwise wrap to 0 in eight bits.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() > 255) return std::nullopt;
    a.account_metadata_version = static_cast<std::uint8_t>(it->get<std::uint64_t>());
  }
  return a;
}

// Empty fields are left out, and the readers take a missing member as empty, so an account comes
// back equal after a round trip.
nlohmann::ordered_json stored_account(const Account& a) {
  nlohmann::ordered_json out;
  out["uid"] = a.uid;
  if (a.label) out["label"] = *a.label;
  if (a.iban_last4) out["ibanLast4"] = *a.iban_last4;
  if (a.account_type) out["accountType"] = *a.account_type;
  if (a.last_successful_sync_at) out["lastSuccessfulSyncAt"] = *a.last_successful_sync_at;
  return out;
}

// Covers the controls below 32, DEL at 127 and the second control block from 128 to 159.
bool is_control_point(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }
// Plain ranges instead of the C library's character tests, so the answer does not depend on the
// locale.
bool is_ascii_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Two letters, two digits and eleven letters or digits anywhere once the ordinary spaces are gone.
bool looks_like_iban(std::string_view label) {
  std::string compact;
  for (char c : label) {
    if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') compact += c;
  }
  if (compact.size() < 15) return false;
  // Slides a window of 15 characters over the compacted label, so a number is found behind other
  // text too. "My AB12 CDEF 3456 789" becomes "MyAB12CDEF3456789": the windows at 0 and 1 fail
  // because a letter stands where a digit must, and the one at 2 matches. Letters of either case
  // count, and no checksum is computed.
  for (std::size_t at = 0; at + 15 <= compact.size(); ++at) {
    const auto* w = reinterpret_cast<const unsigned char*>(compact.data() + at);
    bool hit = is_ascii_letter(w[0]) && is_ascii_letter(w[1]) && is_ascii_digit(w[2]) && is_ascii_digit(w[3]);
    for (std::size_t i = 4; hit && i < 15; ++i) hit = is_ascii_letter(w[i]) || is_ascii_digit(w[i]);
    if (hit) return true;
  }
  return false;
}

// The label as it may be shown and stored, or nothing when it must be left out.
std::optional<std::string> clean_label(const json& value) {
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  const auto points = decode_utf8(text);
  if (!points) return std::nullopt;
  std::size_t first = 0;
  // Trimming and the length limit count code points and not bytes, so 100 letters of two bytes
  // each still fit the limit of 100.
  std::size_t last = points->size();
  while (first < last && is_unicode_white_space((*points)[first].value)) ++first;
  while (last > first && is_unicode_white_space((*points)[last - 1].value)) --last;
  if (first == last || last - first > kMaxLabelChars) return std::nullopt;
  // Controls at the edges that count as white space, such as a newline, are already trimmed; one
  // left inside drops the whole label.
  for (std::size_t i = first; i < last; ++i) {
    if (is_control_point((*points)[i].value)) return std::nullopt;
  }
  // Turns code point positions back into byte positions. In " é " the letter starts at byte 1 and
  // is 2 bytes long, so begin is 1, end is 3 and the cut cannot split a character.
  const std::size_t begin = (*points)[first].offset;
  const std::size_t end = (*points)[last - 1].offset + (*points)[last - 1].size;
  std::string trimmed = text.substr(begin, end - begin);
  if (looks_like_iban(trimmed)) return std::nullopt;
  return trimmed;
}

// Takes a string and not a number, so leading zeros as in "0042" survive.
bool four_digits(const json& value) {
  if (!value.is_string()) return false;
  const auto& t = value.get_ref<const std::string&>();
  if (t.size() != 4) return false;
  for (unsigned char c : t) {
    if (!is_ascii_digit(c)) return false;
  }
  return true;
}

}  // namespace

// A part that is null or absent is simply empty, but one that is present and malformed rejects the
// whole text, so damage is not mistaken for a missing connection. Pending and authorized may both
// be present.
std::optional<Connection> parse_connection(std::string_view text) {
  const auto parsed = common::parse_json_unique_keys(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& value = *parsed;
  Connection c;
  if (const auto it = value.find("pending"); it != value.end() && !it->is_null()) {
    c.pending = read_pending(*it);
    if (!c.pending) return std::nullopt;
  }
  if (const auto it = value.find("authorized"); it != value.end() && !it->is_null()) {
    c.authorized = read_authorized(*it);
    if (!c.authorized) return std::nullopt;
  }
  return c;
}

// Both top-level keys are written, with null for an empty part. The dump throws when a string is
// not valid UTF-8, which store_bank_connection turns into a refusal.
std::string serialize_connection(const Connection& c) {
  nlohmann::ordered_json out;
  out["pending"] = nullptr;
  if (c.pending) {
    nlohmann::ordered_json p;
    p["handle"] = c.pending->handle;
    p["bankName"] = c.pending->bank_name;
    p["expiresAt"] = c.pending->expires_at;
    out["pending"] = std::move(p);
  }
  out["authorized"] = nullptr;
  if (c.authorized) {
    const Authorized& a = *c.authorized;
    nlohmann::ordered_json o;
    o["sessionToken"] = a.session_token;
    o["bankName"] = a.bank_name;
    o["expiresAt"] = a.expires_at;
    o["accounts"] = nlohmann::ordered_json::array();
    for (const auto& account : a.accounts) o["accounts"].push_back(stored_account(account));
    o["accountMetadataLoaded"] = a.account_metadata_loaded;
    o["accountMetadataVersion"] = a.account_metadata_version;
    out["authorized"] = std::move(o);
  }
  return out.dump();
}

// The lock is released on return, so the result is a snapshot: a caller that changes it and stores
// it later overwrites whatever was written in between.
Result<Connection> load_bank_connection(vault::DesktopState& state, std::string_view token) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  auto text = vault::read_profile_record(**lock, **session, kConnectionRecordKey);
  if (!text) return text.error();
  // The outer result tells of a failed read, the inner optional of a missing record. No record is
  // a normal state and gives an empty connection, unlike a record that does not parse.
  if (!*text) return Connection{};
  auto parsed = parse_connection(**text);
  if (!parsed) return refusal(sentences::kRecordUnreadable);
  return std::move(*parsed);
}

Result<void> store_bank_connection(vault::DesktopState& state, std::string_view token, const Connection& connection) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  // Callers disconnect by storing an empty connection, so no record with two null parts is written
  // here.
  if (connection.empty()) {
    if (!vault::delete_profile_record(**lock, **session, kConnectionRecordKey)) return refusal(sentences::kRecordNotRemoved);
    return {};
  }
  std::string text;
  try {
    text = serialize_connection(connection);
  } catch (const json::exception&) {
    return refusal(sentences::kRecordNotStored);  // a text that is no UTF-8
  }
  return vault::write_profile_record(**lock, **session, kConnectionRecordKey, text);
}

// Same fields as stored_account, but in the plain json type, which sorts its keys by name instead
// of keeping the order of insertion.
json account_json(const Account& a) {
  json out = json::object();
  out["uid"] = a.uid;
  if (a.label) out["label"] = *a.label;
  if (a.iban_last4) out["ibanLast4"] = *a.iban_last4;
  if (a.account_type) out["accountType"] = *a.account_type;
  if (a.last_successful_sync_at) out["lastSuccessfulSyncAt"] = *a.last_successful_sync_at;
  return out;
}

// The answer leaves out the session token and the pending handle. A connection is live strictly
// before its expiry, and a negative clock counts as expired.
json bank_connection_status(const Connection& c, std::int64_t now) {
  const auto live = [now](std::uint64_t expires_at) {
    return now >= 0 && static_cast<std::uint64_t>(now) < expires_at;
  };
  json out = json::object();
  // An authorised session takes precedence: a consent pending beside it does not show, even when
  // the session has expired.
  if (c.authorized) {
    out["status"] = live(c.authorized->expires_at) ? "authorized" : "expired";
    out["bankName"] = c.authorized->bank_name;
    out["expiresAt"] = c.authorized->expires_at;
    out["accounts"] = json::array();
    for (const auto& a : c.authorized->accounts) out["accounts"].push_back(account_json(a));
  } else if (c.pending) {
    out["status"] = live(c.pending->expires_at) ? "pending" : "expired";
    out["bankName"] = c.pending->bank_name;
    out["expiresAt"] = c.pending->expires_at;
  } else {
    out["status"] = "disconnected";
  }
  return out;
}

bool valid_account_type(std::string_view text) { return text == "personal" || text == "business"; }

// Structure is strict and details are lenient. A list that is empty or longer than 30, or an item
// with a missing, malformed or repeated uid, refuses everything, whereas an unusable label, digit
// group or type merely stays empty on its account.
Result<std::vector<Account>> parse_linked_accounts(const json& value) {
  const UserError refused = refusal(sentences::kBadLinkedAccounts);
  if (!value.is_array() || value.empty() || value.size() > kMaxLinkedAccounts) return refused;
  std::vector<Account> accounts;
  std::set<std::string> seen;
  for (const auto& item : value) {
    if (!item.is_object()) return refused;
    const auto uid = item.find("uid");
    if (uid == item.end() || !uid->is_string()) return refused;
    const auto& id = uid->get_ref<const std::string&>();
    // The set refuses a second insert of the same uid, which keeps later matching by uid
    // unambiguous.
    if (!common::is_canonical_uuid(id) || !seen.insert(id).second) return refused;
    Account a;
    a.uid = id;
    if (const auto it = item.find("label"); it != item.end()) a.label = clean_label(*it);
    if (const auto it = item.find("ibanLast4"); it != item.end() && four_digits(*it)) a.iban_last4 = it->get<std::string>();
    if (const auto it = item.find("accountType"); it != item.end() && it->is_string() &&
                                                    valid_account_type(it->get_ref<const std::string&>())) {
      a.account_type = it->get<std::string>();
    }
    accounts.push_back(std::move(a));
  }
  return accounts;
}

// True for an empty list as well, though parse_linked_accounts does not yield one.
bool metadata_loaded(const std::vector<Account>& accounts) {
  for (const auto& a : accounts) {
    if (!a.label && !a.iban_last4) return false;
  }
  return true;
}

// Matches by uid, whatever the order. With equal sizes and distinct uids, finding each stored uid
// in the refreshed list proves that both hold the same accounts. The whole check comes before the
// first write, which is what leaves the stored list untouched on false.
bool merge_account_metadata(Authorized& stored, const std::vector<Account>& refreshed) {
  if (refreshed.size() != stored.accounts.size()) return false;
  for (const auto& s : stored.accounts) {
    const bool found = std::any_of(refreshed.begin(), refreshed.end(), [&](const Account& r) { return r.uid == s.uid; });
    if (!found) return false;
  }
  for (const auto& r : refreshed) {
    for (auto& s : stored.accounts) {
      if (s.uid != r.uid) continue;
      // A refreshed label or digit group replaces the old one only if present, so a sparse answer
      // does not erase what was known. The type is taken as it comes: a stored "personal" becomes
      // empty when the refresh has none. The last sync moment stays.
      if (r.label) s.label = r.label;
      if (r.iban_last4) s.iban_last4 = r.iban_last4;
      s.account_type = r.account_type;
    }
  }
  // Set after any successful merge, even if some account still has neither a label nor digits.
  stored.account_metadata_loaded = true;
  stored.account_metadata_version = 2;
  return true;
}

}  // namespace tessaryn::ais_live
