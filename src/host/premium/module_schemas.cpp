/*
 * Decides whether parsed JSON may be stored as a module's data. validate_module_data first holds
 * the whole tree to general limits through check_json_limits, then module_rule applies the fields
 * of the one module, built from small checks for required, optional and listed members. Nothing is
 * changed or kept between calls, and a failure anywhere makes the whole answer no. Objects tested
 * with only_keys refuse unknown members; reports, goals, entries and watches may carry extra ones,
 * bounded by the general limits alone.
 */
#include "premium/module_schemas.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "enable_banking_normalize/unicode_text.h"
#include "enable_banking_normalize/validators.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

// In JavaScript these names reach an object's prototype, so they are refused as keys at every
// depth.
constexpr std::array<std::string_view, 3> kForbiddenKeys = {"__proto__", "prototype", "constructor"};
constexpr std::array<std::string_view, 12> kLessonIds = {"j-keuze",  "j-wens",  "j-prive", "j-nodig",
                                                         "t-budget", "t-abo",   "t-phish", "t-lenen",
                                                         "y-netto",  "y-buffer", "y-rekening", "y-18"};

// A number written without fraction or exponent; nlohmann keeps those apart as integer types.
std::optional<std::int64_t> integer_of(const json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    // Compared as unsigned, since the cast would not keep the value: 9,223,372,036,854,775,808 is
    // one too many and gives nothing.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

// Both bounds are included.
bool integer_in(const json& v, std::int64_t low, std::int64_t high) {
  auto n = integer_of(v);
  return n && *n >= low && *n <= high;
}

bool one_of(const json& v, std::initializer_list<std::string_view> allowed) {
  if (!v.is_string()) return false;
  const auto& s = v.get_ref<const std::string&>();
  for (auto a : allowed)
    if (a == s) return true;
  return false;
}

bool is_date(const json& v) {
  // The type test must come first, because get_ref throws on a value that is not a string.
  return v.is_string() && enable_banking_normalize::valid_iso_date(v.get_ref<const std::string&>());
}

// An object whose keys are all among `allowed`.
bool only_keys(const json& v, std::initializer_list<std::string_view> allowed) {
  // Says nothing about which keys are present: an empty object passes, and required members need
  // their own test.
  if (!v.is_object()) return false;
  for (const auto& item : v.items()) {
    bool known = false;
    for (auto a : allowed) known = known || a == item.key();
    if (!known) return false;
  }
  return true;
}

// The pointer refers into `object` and lasts only as long as that stays unchanged. A value that is
// not an object has no members, so it gives null too.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// An optional array member: absent passes; present it must be an array of at most `max` elements,
// each passing `element`.
template <class Check>
bool optional_list(const json& object, const char* key, std::size_t max, Check element) {
  const json* list = member(object, key);
  if (!list) return true;
  if (!list->is_array() || list->size() > max) return false;
  for (const auto& e : *list)
    if (!element(e)) return false;
  return true;
}

bool required(const json& object, const char* key, auto check) {
  const json* v = member(object, key);
  return v && check(*v);
}

// Only absence is excused. A member that is present with the value null still goes to the check,
// so a null linkedId fails.
bool optional(const json& object, const char* key, auto check) {
  const json* v = member(object, key);
  return !v || check(*v);
}

// The filter is a closed object with both dates required; the report around it may hold other
// members.
bool valid_report(const json& r) {
  if (!r.is_object()) return false;
  if (!required(r, "id", [](const json& v) { return check_identifier(v, 100); })) return false;
  if (!required(r, "name", [](const json& v) { return check_text_field(v, 100, true); })) return false;
  const json* filter = member(r, "filter");
  if (!filter || !only_keys(*filter, {"from", "to", "accounts", "categories", "search", "includeTransfers"}))
    return false;
  const json* from = member(*filter, "from");
  const json* to = member(*filter, "to");
  if (!from || !to || !is_date(*from) || !is_date(*to)) return false;
  // ISO dates sort as text in calendar order, "2024-09-30" before "2024-10-01", so no parsing is
  // needed. Equal dates pass and give a period of one day.
  if (to->get_ref<const std::string&>() < from->get_ref<const std::string&>()) return false;
  if (!optional_list(*filter, "accounts", 100, [](const json& v) { return check_text_field(v, 100, true); }))
    return false;
  if (!optional_list(*filter, "categories", 100, [](const json& v) { return check_text_field(v, 300, true); }))
    return false;
  if (!optional(*filter, "search", [](const json& v) { return check_text_field(v, 300, false); })) return false;
  return optional(*filter, "includeTransfers", [](const json& v) { return v.is_boolean(); });
}

// memberId is checked for its form only; whether such a member exists is not looked up.
bool valid_goal(const json& g) {
  return g.is_object() && required(g, "id", [](const json& v) { return check_identifier(v, 100); }) &&
         required(g, "memberId", [](const json& v) { return check_identifier(v, 100); }) &&
         required(g, "name", [](const json& v) { return check_text_field(v, 1200, true); }) &&
         required(g, "targetDate", is_date) && required(g, "completed", [](const json& v) { return v.is_boolean(); });
}

// An amount starts at 1 while reserved may be 0. linkedId and priority may be left out, but are
// checked when given.
bool valid_entry(const json& e) {
  return e.is_object() && required(e, "id", [](const json& v) { return check_identifier(v, 70); }) &&
         required(e, "name", [](const json& v) { return check_text_field(v, 1200, true); }) &&
         required(e, "kind", [](const json& v) { return one_of(v, {"income", "expense"}); }) &&
         required(e, "amount", [](const json& v) { return integer_in(v, 1, 1'000'000'000); }) &&
         required(e, "reserved", [](const json& v) { return integer_in(v, 0, 1'000'000'000); }) &&
         required(e, "date", is_date) &&
         optional(e, "linkedId", [](const json& v) { return check_identifier(v, 100); }) &&
         optional(e, "priority", [](const json& v) { return one_of(v, {"urgent", "high", "normal", "low"}); });
}

bool valid_watch(const json& w) {
  return w.is_object() && required(w, "id", [](const json& v) { return check_identifier(v, 100); }) &&
         required(w, "sourceId", [](const json& v) { return check_identifier(v, 100); }) &&
         required(w, "renewalDate", is_date) &&
         required(w, "noticeDays", [](const json& v) { return integer_in(v, 0, 730); }) &&
         required(w, "notes", [](const json& v) { return check_text_field(v, 4000, false); });
}

// All four members must be present, though link, notes and reminder may be empty strings.
bool valid_metadata(const json& m) {
  if (!only_keys(m, {"kind", "link", "notes", "reminder"})) return false;
  return required(m, "kind", [](const json& v) { return one_of(v, {"Contract", "Factuur", "Garantie", "Overig"}); }) &&
         required(m, "link", [](const json& v) { return check_text_field(v, 220, false); }) &&
         required(m, "notes", [](const json& v) { return check_text_field(v, 20'000, false); }) &&
         required(m, "reminder", [](const json& v) {
           // An empty reminder stands for no date; any other text must be a valid date.
           return v.is_string() && (v.get_ref<const std::string&>().empty() || is_date(v));
         });
}

bool is_lesson_id(const json& v) {
  if (!v.is_string()) return false;
  for (auto id : kLessonIds)
    if (id == v.get_ref<const std::string&>()) return true;
  return false;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Groups of 8, 4, 4, 4 and 12 digits with four dashes make 36 characters, which puts the dashes at
// 8, 13, 18 and 23. The version digits inside the UUID are not examined.
bool hyphenated(std::string_view s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !is_hex(s[i])) return false;
  }
  return true;
}

// Expects an object that has passed the general limits, as validate_module_data ensures.
bool module_rule(std::string_view id, const json& data) {
  if (id == "begeleider") return data.empty();
  if (id == "inzicht-plus") return only_keys(data, {"reports"}) && optional_list(data, "reports", 100, valid_report);
  if (id == "junior-groei") {
    return only_keys(data, {"weeklyTarget", "disabledLessons", "goals", "notes"}) &&
           optional(data, "weeklyTarget", [](const json& v) { return integer_in(v, 1, 7); }) &&
           optional_list(data, "disabledLessons", 20, is_lesson_id) && optional_list(data, "goals", 1000, valid_goal) &&
           optional(data, "notes", [](const json& v) { return check_text_field(v, 4000, false); });
  }
  if (id == "jaarplanner") return only_keys(data, {"entries"}) && optional_list(data, "entries", 1000, valid_entry);
  if (id == "abonnementenbewaker")
    return only_keys(data, {"watches"}) && optional_list(data, "watches", 1000, valid_watch);
  if (id == "documentenkluis") {
    if (!only_keys(data, {"metadata"})) return false;
    const json* metadata = member(data, "metadata");
    if (!metadata) return true;
    // Tighter than the general limit of 250 members. Each key must be a document id, but whether
    // that document exists is not checked here.
    if (!metadata->is_object() || metadata->size() > 200) return false;
    for (const auto& item : metadata->items())
      if (!is_document_id(item.key()) || !valid_metadata(item.value())) return false;
    return true;
  }
  // A module added to kModuleIds without a branch above has all its data refused here.
  return false;
}

}  // namespace

// Only ASCII passes, so the byte limit is also a character limit. The explicit ranges keep the
// result independent of the locale.
bool check_identifier(const json& value, std::size_t max_bytes) {
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  if (s.empty() || s.size() > max_bytes) return false;
  for (char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool check_text_field(const json& value, std::size_t max_bytes, bool required) {
  if (!value.is_string()) return false;
  const auto& s = value.get_ref<const std::string&>();
  if (s.size() > max_bytes || s.find('\0') != std::string::npos) return false;
  if (!required) return true;
  // Decoding is needed because white space can take several bytes: a name made up only of no-break
  // spaces (U+00A0) fails just like one of plain spaces. An empty text has no code points and
  // fails as well.
  auto points = enable_banking_normalize::decode_utf8(s);
  if (!points) return false;
  for (const auto& p : *points)
    if (!enable_banking_normalize::is_unicode_white_space(p.value)) return true;
  return false;
}

// The length picks the form: 32 is bare digits, 38 with braces leaves 36 after cutting, and the
// prefix of 9 plus 36 makes 45. The prefix must be lower case, while the digits may be either.
bool is_document_id(std::string_view text) {
  if (text.size() == 32) {
    for (char c : text)
      if (!is_hex(c)) return false;
    return true;
  }
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return hyphenated(text.substr(1, 36));
  constexpr std::string_view urn = "urn:uuid:";
  if (text.starts_with(urn)) return hyphenated(text.substr(urn.size()));
  return hyphenated(text);
}

// Depth is tested before going down, which bounds the recursion: a value at depth 12 passes, and
// one at 13 is refused whatever it is.
bool check_json_limits(const json& value, std::size_t depth) {
  if (depth > kMaxDataDepth) return false;
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::boolean: return true;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: {
      // integer_of gives nothing for numbers too large for a signed value, so those fail before
      // the range is compared.
      auto n = integer_of(value);
      return n && *n >= -kMaxDataNumber && *n <= kMaxDataNumber;
    }
    case json::value_t::string: {
      const auto& s = value.get_ref<const std::string&>();
      return s.size() <= kMaxDataString && s.find('\0') == std::string::npos;
    }
    case json::value_t::array:
      if (value.size() > kMaxDataArray) return false;
      for (const auto& e : value)
        if (!check_json_limits(e, depth + 1)) return false;
      return true;
    case json::value_t::object:
      // Members are counted per object, not over the whole tree; the same goes for the elements of
      // an array.
      if (value.size() > kMaxDataMembers) return false;
      for (const auto& item : value.items()) {
        const auto& key = item.key();
        if (key.size() > kMaxDataKey) return false;
        for (auto forbidden : kForbiddenKeys)
          if (key == forbidden) return false;
        if (!check_json_limits(item.value(), depth + 1)) return false;
      }
      return true;
    default: return false;  // fractions, exponents, binary
  }
}

// The general limits go first, so the module's rule only walks a tree of bounded size. An empty
// object passes for all six modules, but null does not.
bool validate_module_data(std::string_view module_id, const json& value) {
  if (!value.is_object()) return false;
  if (!check_json_limits(value, 0)) return false;
  return module_rule(module_id, value);
}

}  // namespace tessaryn::premium
