/*
 * Turns the parsed ledger into a reduced JSON document holding the sections and period a user
 * picked, and writes it as a password-protected file or reads such a file back. Export takes two
 * calls: without a password it answers the content and a snapshot id; with one it rebuilds the
 * content and continues only if the id still matches. Building, sealing and importing share one
 * validator. The ledger is read under the state lock, which is released before the dialog opens,
 * so the session is checked again afterwards.
 */
#include "premium/coach_share.h"

#include <sodium.h>

#include <array>
#include <limits>
#include <set>

#include "common/base64.h"
#include "enable_banking_normalize/unicode_text.h"
#include "enable_banking_normalize/validators.h"
#include "premium/sealed_files.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxLabelChars = 300;
// Applies to both signs and is enforced by the validator, not by the row builders: one larger
// amount refuses the whole share.
constexpr std::int64_t kMaxSharedAmount = 1'000'000'000;
constexpr std::string_view kNotCoachFile = "Dit is geen geldig Tessaryn-begeleidersbestand.";
constexpr std::string_view kBadSections = "Het begeleidersbestand bevat ongeldige onderdelen.";
constexpr std::string_view kBadRow = "Een gedeelde regel is ongeldig.";
constexpr std::string_view kChanged =
    "Je administratie is na het voorbeeld gewijzigd. Bekijk de gedeelde inhoud opnieuw voordat je deze bewaart.";

struct Section {
  std::string_view id;
  std::string_view label;
};
// The closed list of what can be shared; its size also caps the number of sections. The last
// branch in build_coach_share takes any remaining id as "payments", so a new entry here needs a
// branch of its own there.
constexpr std::array<Section, 5> kSections{{
    {"income", "Inkomsten: verwachte posten, vaste bedragen per aangegeven herhaling"},
    {"expenses", "Uitgaven: verwachte posten, vaste bedragen per aangegeven herhaling"},
    {"bank", "Werkelijke bankboekingen, zonder eigen overboekingen of rekeningnummers"},
    {"debts", "Openstaande schulden op het moment van export"},
    {"payments", "Geregistreerde betalingen in de gekozen periode"},
}};

UserError refusal(std::string_view s) { return user_error(std::string(s)); }

// A missing field, or a parent that is not an object, gives a shared static null, so lookups can
// be chained without checks. Otherwise the reference points into `object`, which must outlive it.
const json& member(const json& object, const char* name) {
  static const json null_value;
  if (!object.is_object()) return null_value;
  auto it = object.find(name);
  return it == object.end() ? null_value : *it;
}

// Anything but an array reads as an empty list, so the loops over ledger lists simply do nothing
// when one is absent.
const json& list(const json& doc, const char* name) {
  static const json empty = json::array();
  const json& value = member(doc, name);
  return value.is_array() ? value : empty;
}

std::string text_or_empty(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

// A text cut after 300 characters (an empty text stays empty); the default for anything else.
std::string label_of(const json& value, std::string_view fallback) {
  if (!value.is_string()) return std::string(fallback);
  const auto& s = value.get_ref<const std::string&>();
  auto points = enable_banking_normalize::decode_utf8(s);
  // Text that does not decode as UTF-8 is returned uncut.
  if (!points || points->size() <= kMaxLabelChars) return s;
  // The cut falls at the byte offset of the first character to drop, so no UTF-8 sequence is
  // split: for 301 two-byte characters that offset is 600.
  return s.substr(0, (*points)[kMaxLabelChars].offset);
}

// Gives 0 for a missing value, a fraction or a number beyond int64. The library counts unsigned
// values as integers too, so they are handled apart and range-checked, where a plain conversion
// could wrap to a negative amount.
std::int64_t amount_of(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<std::int64_t>::max())
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  return 0;
}

// Compares as text, which for YYYY-MM-DD is calendar order; both ends count as inside. A missing
// date becomes an empty text, which sorts before `from`, so the row is left out.
bool in_period(const json& date, const std::string& from, const std::string& to) {
  const std::string d = text_or_empty(date);
  return d >= from && d <= to;
}

// The parser stores non-negative numbers as unsigned, so these are compared as unsigned and a huge
// value cannot wrap into the range. With a low bound of zero or less, only the high bound matters
// for them.
bool is_integer_between(const json& value, std::int64_t low, std::int64_t high) {
  if (value.is_number_unsigned()) {
    const std::uint64_t v = value.get<std::uint64_t>();
    return high >= 0 && v <= static_cast<std::uint64_t>(high) && (low <= 0 || v >= static_cast<std::uint64_t>(low));
  }
  if (value.is_number_integer()) return value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
  return false;
}

bool is_date(const json& value) {
  return value.is_string() && enable_banking_normalize::valid_iso_date(value.get_ref<const std::string&>());
}

json dated_row(std::string label, const json& date, const json& amount) {
  return {{"label", std::move(label)}, {"date", text_or_empty(date)}, {"amount", amount_of(amount)}};
}

// Gives one row per recurring item whose own span overlaps the period, not one per occurrence. For
// March 2024, an item that ended on 2024-02-28 is dropped, and one that started on 2024-03-15
// without an end date is kept.
json recurring_rows(const json& doc, std::string_view kind, const std::string& from, const std::string& to,
                    bool names) {
  json rows = json::array();
  for (const auto& item : list(doc, "recurring")) {
    // Only an explicit false disables an item; a missing "enabled" reads as null and the item
    // stays in.
    if (member(item, "kind") != kind || member(item, "enabled") == false) continue;
    const json& start = member(item, "startDate");
    const json& end = member(item, "endDate");
    if (start.is_string() && start.get<std::string>() > to) continue;
    if (end.is_string() && end.get<std::string>() < from) continue;
    rows.push_back({{"label", label_of(member(item, names ? "name" : "category"), "Vaste post")},
                    {"amount", amount_of(member(item, "amount"))},
                    {"frequency", label_of(member(item, "frequency"), "monthly")}});
  }
  return rows;
}

// Appends to the rows the recurring items already filled. The date field is a parameter because
// the lists name it differently: "date" for extra incomes, "dueDate" for invoices.
void one_off_rows(json& rows, const json& doc, const char* list_name, const char* date_name, const std::string& from,
                  const std::string& to, bool names) {
  for (const auto& item : list(doc, list_name)) {
    if (!in_period(member(item, date_name), from, to)) continue;
    rows.push_back(dated_row(names ? label_of(member(item, "name"), "Eenmalige post") : "Eenmalige post",
                             member(item, date_name), member(item, "amount")));
  }
}

json bank_rows(const json& doc, const std::string& from, const std::string& to, bool names) {
  json rows = json::array();
  for (const auto& item : list(doc, "bankTransactions")) {
    const json& classification = member(item, "classification");
    // A booking without a classification is kept, since the null found there does not equal
    // "transfer".
    if (!in_period(member(item, "date"), from, to) || member(classification, "expensePot") == "transfer") continue;
    rows.push_back(
        dated_row(label_of(names ? member(item, "counterparty") : member(classification, "category"), "Bankboeking"),
                  member(item, "date"), member(item, "amount")));
  }
  return rows;
}

// A payment belongs to a debt through its debtId, or through an event id that starts with the
// debt's id.
bool repays(const json& payment, const json& debt) {
  const json& id = member(debt, "id");
  // Without the null test, a payment that has no debtId would match every debt that has no id.
  if (!id.is_null() && member(payment, "debtId") == id) return true;
  if (!id.is_string()) return false;
  const std::string event = text_or_empty(member(payment, "eventId"));
  const std::string& debt_id = id.get_ref<const std::string&>();
  // The closing colon keeps ids apart: debt "d1" matches "debt:d1:x" but not "debt:d10:x".
  return event.starts_with("debt:" + debt_id + ":") || event.starts_with("extra:" + debt_id + ":");
}

// Subtracts from each balance the payments made on or after its baseline date, whatever period was
// chosen. A balance of 50000 from 2024-01-01 with 10000 paid on 2023-12-20 and 15000 on 2024-02-01
// gives 35000.
json debt_rows(const json& doc, bool names) {
  json rows = json::array();
  for (const auto& debt : list(doc, "debts")) {
    const std::string baseline = text_or_empty(member(debt, "baselineDate"));
    std::int64_t open = amount_of(member(debt, "balance"));
    for (const auto& payment : list(doc, "payments")) {
      if (text_or_empty(member(payment, "date")) < baseline || !repays(payment, debt)) continue;
      const std::int64_t paid = amount_of(member(payment, "amount"));
      // Saturated: a value out of range is refused by the content check as any oversized amount.
      if (__builtin_sub_overflow(open, paid, &open))
        open = paid > 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
    // An overpaid debt shows as 0, not as a negative amount, and a settled debt keeps its row.
    const std::int64_t amount = open > 0 ? open : 0;
    rows.push_back(
        {{"label", names ? label_of(member(debt, "name"), "Schuld") : std::string("Schuld")}, {"amount", amount}});
  }
  return rows;
}

json payment_rows(const json& doc, const std::string& from, const std::string& to, bool names) {
  json rows = json::array();
  for (const auto& item : list(doc, "payments")) {
    if (!in_period(member(item, "date"), from, to)) continue;
    rows.push_back(
        dated_row(names ? label_of(member(item, "eventName"), "Geregistreerde betaling") : "Geregistreerde betaling",
                  member(item, "date"), member(item, "amount")));
  }
  return rows;
}

}  // namespace

// Checks the selection, builds the rows of each chosen section in the order chosen, and passes the
// result through the validator. The ledger itself is only read; the first problem ends the build
// with a refusal.
Result<json> build_coach_share(const json& doc, const json& selection, std::int64_t created_at) {
  const json& from_value = member(selection, "from");
  const json& to_value = member(selection, "to");
  if (!is_date(from_value)) return refusal("Kies een geldige begindatum.");
  const std::string from = from_value.get<std::string>();
  if (!is_date(to_value) || to_value.get<std::string>() < from) return refusal("Kies een geldige einddatum.");
  const std::string to = to_value.get<std::string>();
  const json& chosen = member(selection, "sections");
  if (!chosen.is_array() || chosen.empty() || chosen.size() > kSections.size())
    return refusal("Kies minstens één onderdeel om te delen.");
  // Names are included only for a literal true; a missing or different value leaves them out.
  const bool names = member(selection, "names") == true;

  json sections = json::array();
  std::set<std::string> seen;
  for (const auto& id_value : chosen) {
    if (!id_value.is_string()) return refusal("Een gekozen onderdeel is ongeldig.");
    const std::string id = id_value.get<std::string>();
    if (!seen.insert(id).second) return refusal("Een onderdeel is dubbel gekozen.");
    const Section* section = nullptr;
    for (const auto& s : kSections)
      if (s.id == id) section = &s;
    if (!section) return refusal("Dit onderdeel kan niet worden gedeeld.");
    json rows;
    if (id == "income") {
      rows = recurring_rows(doc, "income", from, to, names);
      one_off_rows(rows, doc, "extraIncomes", "date", from, to, names);
    } else if (id == "expenses") {
      rows = recurring_rows(doc, "expense", from, to, names);
      one_off_rows(rows, doc, "invoices", "dueDate", from, to, names);
    } else if (id == "bank") {
      rows = bank_rows(doc, from, to, names);
    } else if (id == "debts") {
      rows = debt_rows(doc, names);
    } else {
      rows = payment_rows(doc, from, to, names);
    }
    // Too many rows refuse the share instead of being cut, so a reader never gets a partial
    // section that looks complete.
    if (rows.size() > kMaxCoachRows)
      return refusal("Kies een kortere periode met maximaal 10.000 regels per onderdeel.");
    sections.push_back({{"id", id}, {"label", section->label}, {"rows", std::move(rows)}});
  }
  json content = {{"createdAt", created_at},
                  {"format", "tessaryn-coach"},
                  {"from", from},
                  {"includesNames", names},
                  {"sections", std::move(sections)},
                  {"to", to},
                  {"version", 1}};
  // Catches what the row builders let through, such as an amount over the limit, before a preview
  // is shown.
  if (auto valid = validate_coach_share(content); !valid) return valid.error();
  return content;
}

// Checks the structure both for content built here and for content from a file. Fields it does not
// know are not refused.
Result<void> validate_coach_share(const json& content) {
  const json& sections = member(content, "sections");
  // The size is measured on the same serialised text that seal_coach_share encrypts, so accepted
  // content fits the file's plaintext limit.
  if (!content.is_object() || content.dump().size() > kCoachFile.max_plaintext ||
      member(content, "format") != "tessaryn-coach" || !is_integer_between(member(content, "version"), 1, 1) ||
      !is_date(member(content, "from")) || !is_date(member(content, "to")) || !sections.is_array() ||
      sections.empty() || sections.size() > kSections.size())
    return refusal(kNotCoachFile);
  for (const auto& section : sections) {
    const json& id = member(section, "id");
    const json& label = member(section, "label");
    const json& rows = member(section, "rows");
    bool known = false;
    for (const auto& s : kSections) known = known || id == s.id;
    // The order of the tests matters: get_ref throws on another type, so is_string has to come
    // first.
    if (!known || !label.is_string() || label.get_ref<const std::string&>().size() > 500 || !rows.is_array() ||
        rows.size() > kMaxCoachRows)
      return refusal(kBadSections);
    for (const auto& row : rows) {
      const json& row_label = member(row, "label");
      const json& date = member(row, "date");
      const json& frequency = member(row, "frequency");
      // 1200 bytes leave room for the 300 characters that label_of keeps, at up to 4 bytes each in
      // UTF-8.
      if (!row.is_object() || !row_label.is_string() || row_label.get_ref<const std::string&>().size() > 1200 ||
          !is_integer_between(member(row, "amount"), -kMaxSharedAmount, kMaxSharedAmount) ||
          (row.contains("date") && !is_date(date)) ||
          (row.contains("frequency") &&
           (!frequency.is_string() || frequency.get_ref<const std::string&>().size() > 50)))
        return refusal(kBadRow);
    }
  }
  return {};
}

Result<std::vector<std::uint8_t>> seal_coach_share(const json& content, std::string_view password,
                                                   const vault::KeyDerivation& derivation,
                                                   common::RandomSource& random) {
  if (auto valid = validate_coach_share(content); !valid) return valid.error();
  const std::string text = content.dump();
  // The span points into `text`, which therefore has to live until the call returns.
  return seal_password_file(kCoachFile, derivation, random, password,
                            {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Hashes the content's serialised text. Object keys are kept sorted by this JSON type, so equal
// content gives equal text and the same id.
std::string coach_snapshot_id(const json& content) {
  json copy = content;
  // The creation time differs between preview and save; setting it to 0 keeps the id the same when
  // nothing else changed.
  if (copy.is_object()) copy["createdAt"] = 0;
  const std::string text = copy.dump();
  std::array<std::uint8_t, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  return common::base64_encode(digest);
}

Result<nlohmann::ordered_json> premium_coach_export(PremiumFileContext& ctx, std::string_view token,
                                                    const json& selection, const std::optional<std::string>& password) {
  json content;
  {
    // The lock covers the session check, the ledger read and the build, so all rows come from one
    // state. The result is moved out of this block because neither the key derivation nor the
    // dialog should hold up other users of the state.
    auto lock = vault::lock_desktop_state(ctx.state);
    if (!lock) return lock.error();
    auto session = vault::require_parent_session(**lock, token);
    if (!session) return session.error();
    auto body = vault::read_profile_record(**lock, **session, vault::kLedgerKey);
    if (!body) return body.error();
    if (!*body) return refusal("Je administratie is nog leeg.");
    // With exceptions switched off, text that does not parse gives a discarded value, which the
    // next line turns into a refusal.
    const json doc = json::parse(**body, nullptr, false);
    if (doc.is_discarded()) return refusal("Je administratie is ongeldig.");
    auto built = build_coach_share(doc, selection, common::unix_now(ctx.clock));
    if (!built) return built.error();
    content = std::move(built).value();
  }
  const std::string snapshot = coach_snapshot_id(content);
  if (!password) return premium_answer(json{{"preview", content}, {"snapshotId", snapshot}});
  // A selection without an expected id reads as an empty text, which cannot equal the hash, so
  // saving needs the id of a matching preview.
  if (text_or_empty(member(selection, "expectedSnapshot")) != snapshot) return refusal(kChanged);
  auto file = seal_coach_share(content, *password, ctx.derivation, ctx.random);
  if (!file) return file.error();
  auto path = ctx.dialogs.save_premium_file(coach_export_dialog());
  // A cancelled dialog is answered with JSON null, not with an error.
  if (!path) return nlohmann::ordered_json(nullptr);
  if (chosen_extension(*path) != std::optional<std::string>("tessaryn-coach"))
    return refusal("Bewaar het bestand met de extensie .tessaryn-coach.");
  // The dialog can stay open for a long time, and the session may have ended meanwhile; nothing is
  // written in that case.
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  if (auto written = write_chosen_file(*path, *file, ctx.write_steps); !written) return written.error();
  return nlohmann::ordered_json{{"saved", true}};
}

// Answers the opened content as a read-only preview and stores none of it in the ledger. The
// session is checked before the dialog and again before the content is handed out.
Result<nlohmann::ordered_json> premium_coach_import(PremiumFileContext& ctx, std::string_view token,
                                                    std::string_view password) {
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  auto path = ctx.dialogs.open_premium_file(coach_import_dialog());
  if (!path) return nlohmann::ordered_json(nullptr);
  // The size limit is passed to the read, so it applies before any decryption.
  auto file = read_chosen_file(*path, kCoachFile.max_file_size());
  if (!file) return file.error();
  auto plaintext = open_password_file(kCoachFile, ctx.derivation, password, *file);
  if (!plaintext) return plaintext.error();
  const json content = json::parse(
      std::string_view(reinterpret_cast<const char*>(plaintext->data()), plaintext->size()), nullptr, false);
  if (content.is_discarded()) return refusal("Het deelbestand bevat ongeldige gegevens.");
  // A correct password says nothing about the structure inside, so the content meets the same
  // checks as a share built here.
  if (auto valid = validate_coach_share(content); !valid) return valid.error();
  if (auto checked = vault::check_parent_session(ctx.state, token); !checked) return checked.error();
  return premium_answer(json{{"preview", content}, {"readOnly", true}});
}

}  // namespace tessaryn::premium
