/*
 * Checks a child's journal against a strict JSON shape and assembles the answer a child session
 * gets about itself. Validation walks the sections in a fixed order and stops at the first broken
 * rule, returning one sentence for the section concerned; the list helpers share a set of ids that
 * the caller resets between lists. The profile is built from the stored projection first, then an
 * age profile derived from its birth date, then the journal, all read within the child's own
 * scope. A failure in either read ends the build with that error.
 */
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <set>
#include <string>

#include "household/child_accounts.h"
#include "household/household.h"
#include "household/sentences.h"

namespace tessaryn::household {
namespace {

using json = nlohmann::json;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

constexpr std::size_t kMaxWishes = 30;
constexpr std::size_t kMaxBookings = 300;
constexpr std::size_t kMaxLessonAnswers = 500;
constexpr std::uint64_t kMaxCents = 100'000'000;
constexpr std::size_t kMaxLabelUnits = 80;

// Equal size plus presence of every listed key leaves no room for extra members, provided the
// listed keys differ. The validators call this first because they then index the const object with
// [], which requires the key to exist.
bool has_exactly(const json& object, std::initializer_list<const char*> keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  for (const char* key : keys)
    if (!object.contains(key)) return false;
  return true;
}

// A number written without fraction or exponent, not negative, within [low, high].
bool integer_in(const json& value, std::uint64_t low, std::uint64_t high) {
  if (!value.is_number_integer()) return false;
  // Negatives must go before the conversion below, where -1 would become 18446744073709551615.
  if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0) return false;
  const auto n = value.get<std::uint64_t>();
  return n >= low && n <= high;
}

// Not blank after trimming, at most 80 UTF-16 units over the whole text, no control characters.
bool is_label(const json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::size_t units = 0;
  bool visible = false;
  for (std::int32_t i = 0; i < length;) {
    UChar32 c;
    // Advances i past the whole sequence and sets c negative for ill-formed UTF-8, so the loop has
    // no increment of its own.
    U8_NEXT(p, i, length, c);
    if (c < 0) return false;
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    // Code points beyond U+FFFF need two UTF-16 units: 40 such emoji fill the limit of 80, and 41
    // are refused.
    units += c >= 0x10000 ? 2 : 1;
    // An empty text or one made of Unicode spaces leaves this flag false and is refused.
    if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) visible = true;
  }
  return visible && units <= kMaxLabelUnits;
}

// The item's id is safe and met for the first time.
bool new_safe_id(const json& item, std::set<std::string>& seen) {
  const json& id = item["id"];
  return id.is_string() && is_safe_item_id(id.get_ref<const std::string&>()) &&
         seen.insert(id.get<std::string>()).second;
}

// The target must be at least one cent while saved may be zero. The two are not compared, so saved
// may exceed target.
bool valid_wish(const json& w, std::set<std::string>& ids) {
  return has_exactly(w, {"id", "name", "target", "saved"}) && new_safe_id(w, ids) && is_label(w["name"]) &&
         integer_in(w["target"], 1, kMaxCents) && integer_in(w["saved"], 0, kMaxCents);
}

bool valid_booking(const json& b, std::set<std::string>& ids, std::chrono::year_month_day today) {
  if (!has_exactly(b, {"id", "label", "amount", "kind", "date"}) || !new_safe_id(b, ids) || !is_label(b["label"]) ||
      !integer_in(b["amount"], 1, kMaxCents))
    return false;
  const json& kind = b["kind"];
  // A kind that is not a string equals neither text, so it is refused here without a separate type
  // check.
  if (kind != "income" && kind != "expense") return false;
  const json& date = b["date"];
  return date.is_string() && parse_birth_date(date.get_ref<const std::string&>(), today).ok();
}

bool valid_answer(const json& a, std::set<std::string>& ids) {
  return has_exactly(a, {"id", "choice"}) && new_safe_id(a, ids) && integer_in(a["choice"], 0, 3);
}

// Returns a copy, so the result stays usable after the object is moved from. A missing key, an
// explicit null and a non-object all come out as null, which lets look-ups be chained.
json member_or_null(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? json(nullptr) : *it;
}

}  // namespace

// Works on bytes, so any non-ASCII character is refused and the limit is 100 bytes. The three
// names at the end pass the character test but have a special meaning as JavaScript property
// names.
bool is_safe_item_id(std::string_view text) {
  if (text.empty() || text.size() > 100) return false;
  for (char c : text)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return text != "__proto__" && text != "prototype" && text != "constructor";
}

Result<void> validate_child_journal(const json& journal, std::chrono::year_month_day today) {
  if (!journal.is_object()) return sentence(sentences::kJournalInvalid);
  // An unknown key is refused before any section is looked at, with the same sentence as a bad
  // theme.
  for (const auto& item : journal.items())
    if (item.key() != "theme" && item.key() != "goals" && item.key() != "budget" && item.key() != "lessons")
      return sentence(sentences::kThemeInvalid);
  const json theme = member_or_null(journal, "theme");
  if (theme != "cosmos" && theme != "forest" && theme != "ocean") return sentence(sentences::kThemeInvalid);

  const json goals = member_or_null(journal, "goals");
  // Goals are required: when absent they arrive here as null and fail the array test. Budget and
  // lessons are checked only when present.
  if (!goals.is_array() || goals.size() > kMaxWishes) return sentence(sentences::kTooManyWishes);
  std::set<std::string> ids;
  for (const auto& w : goals)
    if (!valid_wish(w, ids)) return sentence(sentences::kWishInvalid);

  if (journal.contains("budget")) {
    const json& budget = journal["budget"];
    if (!budget.is_array() || budget.size() > kMaxBookings) return sentence(sentences::kTooManyBookings);
    // Ids have to be unique within one list only; a wish and a booking may share one.
    ids.clear();
    for (const auto& b : budget)
      if (!valid_booking(b, ids, today)) return sentence(sentences::kBookingInvalid);
  }
  if (journal.contains("lessons")) {
    const json& lessons = journal["lessons"];
    if (!lessons.is_array() || lessons.size() > kMaxLessonAnswers) return sentence(sentences::kLessonsTooLarge);
    ids.clear();
    for (const auto& a : lessons)
      if (!valid_answer(a, ids)) return sentence(sentences::kLessonAnswerInvalid);
  }
  return {};
}

Result<json> build_child_profile(vault::VaultState& vault, const vault::Session& scope) {
  auto projection = read_child_projection(vault, scope);
  if (!projection) return projection.error();
  // The parent side always writes an object; anything else cannot be shown.
  if (!projection->is_object()) return sentence(sentences::kChildAccountUnreadable);

  const json birth = member_or_null(*projection, "birthDate");
  const auto age = build_age_profile(birth.is_string() ? std::optional<std::string>(birth.get<std::string>())
                                                       : std::optional<std::string>(),
                                     vault.services.clock);
  // Only a literal true enables the account; a missing or mistyped member counts as disabled.
  const bool enabled = member_or_null(*projection, "enabled") == true;
  const json permissions = member_or_null(*projection, "permissions");
  // The permissions work the other way round: only an explicit false closes a feature, so absent
  // permissions leave both open.
  const bool budget_open = member_or_null(permissions, "budget") != false;
  const bool lessons_open = member_or_null(permissions, "lessons") != false;
  // An unknown age counts as too young. A child of 11 gets no budget, one of 12 does if the
  // permission is open.
  const bool old_enough = age["age"].is_number() && age["age"].get<int>() >= 12;

  // The projection is emptied here, so whatever is needed from it has to be taken out above this
  // line.
  json profile = std::move(*projection);
  profile["ageBand"] = age["ageBand"].get<std::string>();
  profile["age"] = age["age"].is_number() ? json(age["age"].get<int>()) : json(nullptr);
  profile["needsAge"] = age["needsAge"].get<bool>();
  profile["features"] = json{{"budget", old_enough && budget_open}, {"goals", true}, {"lessons", enabled && lessons_open}};

  auto journal = read_child_journal(vault, scope);
  if (!journal) return journal.error();
  return json{{"canWrite", enabled},
              {"journal", std::move(*journal)},
              {"message", std::string(enabled ? sentences::kChildEnvironment : sentences::kChildAccessOutdated)},
              {"profile", std::move(profile)}};
}

// An empty optional means the session is not a child's, which callers must tell apart from an
// error.
Result<std::optional<nlohmann::ordered_json>> child_profile(vault::VaultState& vault, const vault::Session& session) {
  if (!session.is_child()) return std::optional<nlohmann::ordered_json>();
  auto profile = build_child_profile(vault, session);
  if (!profile) return profile.error();
  return std::optional<nlohmann::ordered_json>(to_answer(*profile));
}

}  // namespace tessaryn::household
