/*
 * Checks a page's store request and applies it to one record as a compare-and-set. Control runs
 * from the registered command into desktop_store, which checks the payload, locks the vault,
 * verifies the parent session and begins a transaction before store_entry compares and writes.
 * Ledger and draft texts first pass through ShapeReader, a SAX handler that notes only the kinds
 * of a few top-level fields. The checked request holds views into the payload, so the payload has
 * to live until the call ends.
 */
#include "vault/desktop_store.h"

#include <array>
#include <string>

#include "household/household.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::vault {
namespace {

// The command's own sentences; the guard, the session checks and the record store bring theirs.
constexpr std::string_view kPayloadInvalid = "De opslagaanvraag is ongeldig.";
constexpr std::string_view kPayloadFields = "De opslagaanvraag bevat onbekende of ontbrekende velden.";
constexpr std::string_view kTokenMissing = "De accountsessie ontbreekt.";
constexpr std::string_view kKeyNotAllowed = "Deze opslagsleutel is niet toegestaan.";
constexpr std::string_view kValueInvalid = "De opslagwaarde is ongeldig of te groot.";
// The promise that nothing was overwritten holds because check_ledger runs with the payload
// checks, before a transaction begins.
constexpr std::string_view kLedgerNotJson = "De administratie bevat ongeldige gegevens. Er is niets overschreven.";
constexpr std::string_view kLedgerIncomplete = "De administratie is onvolledig. Er is niets overschreven.";
constexpr std::string_view kDraftTooLarge = "Het instelconcept is ongeldig of te groot.";
constexpr std::string_view kDraftNotJson = "Het instelconcept is ongeldig.";
constexpr std::string_view kStoreBusy = "De lokale opslag is tijdelijk bezet.";
constexpr std::string_view kConflict =
    "De administratie is sinds de vorige opslag gewijzigd. Heropen dit account voordat je verder werkt.";
constexpr std::string_view kCommitFailed = "De opslag kon niet worden afgerond.";

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// An allowlist: a key outside it is refused before the vault is locked.
constexpr std::array<std::string_view, 6> kPageKeys = {kLedgerKey,          kLedgerBackupKey, kAppearanceKey,
                                                       kDashboardLayoutKey, kExperienceKey,   kOnboardingDraftKey};
// Both the number of fields and their names are checked against this list, so a new field has to
// be added here as well as to StoreRequest.
constexpr std::array<std::string_view, 4> kPayloadFieldNames = {"key", "value", "expected", "sessionToken"};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& list, std::string_view s) {
  for (auto item : list)
    if (item == s) return true;
  return false;
}

// What the top level of a JSON text holds, read without building the document: a ledger may be
// 15 MiB and nested without limit. Repeated names keep the last value, as the page's own parser does.
class ShapeReader {
 public:
  // The number 1 has a kind of its own because the version check needs it; other scalars, null and
  // objects all become other.
  enum class Kind { absent, integer_one, array, other };
  struct Field {
    Kind kind = Kind::absent;
    std::size_t elements = 0;
  };
  // The order must match the names table in slot, since the enum value is the index into fields_.
  // name_count stays last because it sizes both arrays.
  enum Name { version, recurring, invoices, debts, payments, extra_incomes, name_count };

  bool top_is_object() const { return top_object_; }
  const Field& field(Name n) const { return fields_[n]; }

  using json = nlohmann::json;
  bool null() { return scalar(Kind::other); }
  bool boolean(bool) { return scalar(Kind::other); }
  bool number_integer(json::number_integer_t) { return scalar(Kind::other); }
  // The parser reports non-negative integers here, negative ones through number_integer and 1.0
  // through number_float, so only a plain 1 becomes integer_one.
  bool number_unsigned(json::number_unsigned_t v) { return scalar(v == 1 ? Kind::integer_one : Kind::other); }
  bool number_float(json::number_float_t, const json::string_t&) { return scalar(Kind::other); }
  bool string(json::string_t&) { return scalar(Kind::other); }
  bool binary(json::binary_t&) { return scalar(Kind::other); }
  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(json::string_t& k) {
    // Only names directly inside the top object choose a field. A "debts" deeper down leaves
    // current_ alone and cannot pass for the ledger's own list.
    if (depth_ == 1 && top_object_) current_ = slot(k);
    return true;
  }
  // Returning false makes sax_parse answer false instead of throwing.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  Field* slot(std::string_view k) {
    static constexpr std::array<std::string_view, name_count> names = {"version", "recurring", "invoices",
                                                                      "debts",   "payments",  "extraIncomes"};
    for (std::size_t i = 0; i < names.size(); ++i)
      if (names[i] == k) return &fields_[i];
    // Unknown names get a real field too, so scalar and open can write through current_ without a
    // null check.
    return &ignored_;
  }
  bool scalar(Kind k) {
    // The whole field is replaced, so when a name repeats, the kind and count of the earlier value
    // are gone.
    if (depth_ == 1 && top_object_) *current_ = Field{k, 0};
    else if (depth_ == 2 && counting_) ++current_->elements;
    return true;
  }
  // Runs before depth_ grows, so the tests see the parent's depth: 0 for the document, 1 for a
  // top-level value, 2 for an element of one. With {"debts":[{},[1],2]} the count reaches 3, two
  // from here and one from scalar; the inner 1 arrives at depth 3 and is not counted.
  bool open(bool is_array) {
    if (depth_ == 0) {
      top_object_ = !is_array;
    } else if (depth_ == 1 && top_object_) {
      *current_ = Field{is_array ? Kind::array : Kind::other, 0};
      counting_ = is_array;
    } else if (depth_ == 2 && counting_) {
      ++current_->elements;
    }
    ++depth_;
    return true;
  }
  bool close() {
    // Back at depth 1 the counted array itself has closed; closing one of its elements only
    // returns to depth 2.
    if (--depth_ == 1) counting_ = false;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_object_ = false;
  bool counting_ = false;  // the open top-level value is an array whose elements are counted
  std::array<Field, name_count> fields_{};
  Field ignored_;
  // Points into this object, so a copied reader would write to the original's fields. read_shape
  // therefore takes it by reference.
  Field* current_ = &ignored_;
};

// False when the text is no JSON. A leading byte-order mark counts as no JSON: the page could not read it.
bool read_shape(std::string_view text, ShapeReader& reader) {
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  try {
    // The parse is strict by default: text left over after the first value also gives false.
    return nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &reader);
  } catch (const nlohmann::json::exception&) {
    return false;
  }
}

Result<void> check_ledger(std::string_view text) {
  ShapeReader shape;
  if (!read_shape(text, shape)) return sentence(kLedgerNotJson);
  using K = ShapeReader::Kind;
  // The integer 1 is the only version accepted; a missing version has kind absent and fails the
  // same test.
  if (!shape.top_is_object() || shape.field(ShapeReader::version).kind != K::integer_one)
    return sentence(kLedgerIncomplete);
  for (auto name : {ShapeReader::recurring, ShapeReader::invoices, ShapeReader::debts, ShapeReader::payments})
    if (shape.field(name).kind != K::array) return sentence(kLedgerIncomplete);
  const auto& extra = shape.field(ShapeReader::extra_incomes);
  // The list may be missing, but a null or an object in its place fails. With the limit at 10,000,
  // that many elements pass and 10,001 do not.
  if (extra.kind != K::absent && (extra.kind != K::array || extra.elements > kMaxExtraIncomes))
    return sentence(kLedgerIncomplete);
  return {};
}

Result<void> check_draft(std::string_view text) {
  // Tested before parsing, so an oversized text costs no parse.
  if (text.size() > kMaxOnboardingDraftBytes) return sentence(kDraftTooLarge);
  ShapeReader shape;
  if (!read_shape(text, shape)) return sentence(kDraftNotJson);
  // Valid JSON that is no object, such as [], gets the same sentence as an oversized draft.
  if (!shape.top_is_object()) return sentence(kDraftTooLarge);
  return {};
}

// Text or null; anything else is no value of this kind.
bool text_or_null(const nlohmann::json& v, std::optional<std::string_view>& out) {
  // out stays empty for null, which keeps "no record" apart from an empty string.
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

}  // namespace

Result<StoreRequest> check_store_payload(const nlohmann::json& payload) {
  if (!payload.is_object()) return sentence(kPayloadInvalid);
  // Names in an object are unique, so four known names are exactly the four fields.
  if (payload.size() != kPayloadFieldNames.size()) return sentence(kPayloadFields);
  for (const auto& item : payload.items())
    if (!one_of(kPayloadFieldNames, item.key())) return sentence(kPayloadFields);

  StoreRequest request;
  // operator[] on a const object requires the name to exist; the field checks above guarantee that
  // for all four.
  const auto& token = payload["sessionToken"];
  if (!token.is_string()) return sentence(kTokenMissing);
  request.session_token = token.get_ref<const std::string&>();

  const auto& key = payload["key"];
  if (!key.is_string() || !one_of(kPageKeys, key.get_ref<const std::string&>())) return sentence(kKeyNotAllowed);
  request.key = key.get_ref<const std::string&>();

  if (!text_or_null(payload["value"], request.value) || !text_or_null(payload["expected"], request.expected) ||
      (request.value && request.value->size() > kMaxRecordBytes))
    return sentence(kValueInvalid);

  // A null value is a delete and has no shape to check. The backup is held to the same shape as
  // the ledger itself.
  if (request.value && (request.key == kLedgerKey || request.key == kLedgerBackupKey)) {
    if (auto shape = check_ledger(*request.value); !shape) return shape.error();
  }
  if (request.value && request.key == kOnboardingDraftKey) {
    if (auto draft = check_draft(*request.value); !draft) return draft.error();
  }
  return request;
}

Result<void> store_entry(DesktopState& state, VaultState& vault, const Session& session, std::string_view key,
                         std::optional<std::string_view> expected, std::optional<std::string_view> value) {
  auto stored = read_profile_record(vault, session, key);
  if (!stored) return stored.error();
  // Both absent agrees, both present agrees only on identical bytes, and one without the other is
  // a conflict. A page that saw no record therefore cannot overwrite one saved in the meantime.
  const bool agree = (!*stored && !expected) || (*stored && expected && **stored == *expected);
  if (!agree) return sentence(kConflict);

  const bool ledger = key == kLedgerKey;
  if (value) {
    if (auto written = write_profile_record(vault, session, key, *value); !written) return written.error();
  } else {
    if (auto deleted = delete_profile_record(vault, session, key); !deleted) return deleted.error();
  }
  // The backup ends here like the other keys; only the ledger itself is logged and projected.
  if (!ledger) return {};

  // Removing the administration is logged like a save: a second parent must not empty it unseen.
  if (auto logged = household::append_household_audit(vault, session, kLedgerAuditAction); !logged)
    return logged.error();
  // Still inside the caller's transaction, so a failed refresh takes the ledger write back with
  // it.
  if (value) {
    if (auto refreshed = household::refresh_child_projections(state, vault, session); !refreshed)
      return refreshed.error();
  }
  return {};
}

Result<nlohmann::ordered_json> desktop_store(DesktopState& state, lifecycle::LifecycleState& lifecycle,
                                             const nlohmann::json& payload) {
  // Held to the end, after the vault lock has gone: a close cannot finish while this write runs.
  auto guard = lifecycle::begin_operation(lifecycle, true);
  if (!guard) return guard.error();
  // Done before the lock is taken, so parsing a large ledger does not hold the vault mutex.
  auto request = check_store_payload(payload);
  if (!request) return request.error();

  // Declared before the transaction on purpose of order: locals go in reverse, so a rollback
  // happens while the connection is still locked.
  auto lock = lock_desktop_state(state);
  if (!lock) return lock.error();
  VaultState& vault = **lock;
  auto session = require_parent_session(vault, request->session_token);
  if (!session) return session.error();

  // Immediate, so the read of the stored value and the write stay one step for every other writer.
  auto transaction = common::sqlite::Transaction::begin(vault.connection);
  if (!transaction) return sentence(kStoreBusy);
  // Leaving without a commit rolls back, whatever failed.
  if (auto entry = store_entry(state, vault, **session, request->key, request->expected, request->value); !entry)
    return entry.error();
  // Success is reported only after the commit; until then the work of store_entry is provisional.
  if (!transaction->commit().ok()) return sentence(kCommitFailed);
  return nlohmann::ordered_json(nullptr);
}

void register_store_command(dispatch::Dispatcher& dispatcher, DesktopState& state,
                            lifecycle::LifecycleState& lifecycle) {
  // Both states are captured by reference and must outlive the registered handler.
  dispatcher.register_body("desktop_store", [&state, &lifecycle](const dispatch::CommandCall& call) {
    // The payload lives at least until this full expression ends, which covers the views taken
    // from it; the answer holds none of them.
    auto result = desktop_store(state, lifecycle, call.args.json("payload"));
    if (!result) return dispatch::CommandAnswer::failure(result.error().message);
    return dispatch::CommandAnswer::success(std::move(result).value());
  });
}

}  // namespace tessaryn::vault
