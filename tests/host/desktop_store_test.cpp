/*
 * Tests the command that saves one record of a household account, from the checks on the payload
 * to the row in the database. StoreWorld joins a household, a lifecycle state and a session token;
 * a test that needs access opens a session first, sends payloads through store, and reads back
 * with stored, audit or record_count, which go around the command. The payload is judged before
 * the session, and the value sent as expected must equal the stored one before a write or delete
 * happens. Ledger changes also add an activity log entry in the same transaction.
 */
#include "vault/desktop_store.h"

#include <gtest/gtest.h>

#include <string>

#include "household_fixture.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/record_store.h"

namespace tessaryn::vault {
namespace {

using nlohmann::json;
using testing::kChild;
using testing::kOwner;
using testing::kSecond;

constexpr const char* kConflict =
    "De administratie is sinds de vorige opslag gewijzigd. Heropen dit account voordat je verder werkt.";
constexpr const char* kBusyGuard = "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.";
// Holds the activity log as a JSON array; the command writes it itself and refuses it as a key in
// a payload.
constexpr const char* kAuditKey = "__household_audit_v1";

// A ledger with the required top-level fields; `extra` is spliced in before the closing brace.
std::string ledger(const std::string& extra = "") {
  return R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":[])" + extra + "}";
}

// Takes its own copy of the payload, so a shared base stays unchanged while one field is replaced
// or added.
json with(json j, const char* field, json value) {
  j[field] = std::move(value);
  return j;
}

// Builds exactly the four fields the command accepts. A null value asks for deletion, and a null
// expected says that no record is there yet.
json payload(std::string_view key, json value, json expected, std::string token) {
  return json{{"key", key}, {"value", std::move(value)}, {"expected", std::move(expected)}, {"sessionToken", token}};
}

// The owner's account with its session open, a guard state, and the record count to prove nothing moved.
struct StoreWorld {
  testing::HouseholdWorld w;
  // Must come after w, since members are built in order and this one takes the directory and
  // random source from it.
  lifecycle::LifecycleState lifecycle{w.fx.dir.path(), lifecycle::LifecyclePreferences{}, w.fx.random};
  // Used only for reading records back; it is not what lets store write.
  Session owner;
  std::string token;

  // No session is opened here, so token stays empty until open_owner or the test itself installs
  // one.
  StoreWorld() {
    w.add_household();
    owner = w.owner_session();
  }
  void open_owner() { token = w.install(w.owner_session()); }

  Result<nlohmann::ordered_json> store(const json& p) { return desktop_store(w.state, lifecycle, p); }
  Result<nlohmann::ordered_json> store(std::string_view key, json value, json expected) {
    return store(payload(key, std::move(value), std::move(expected), token));
  }
  std::optional<std::string> stored(std::string_view key) { return w.read_record(owner, key); }
  // A log that was never written reads as an empty array, so tests can count entries without a
  // special case.
  json audit() {
    auto text = stored(kAuditKey);
    return text ? json::parse(*text) : json::array();
  }
  // Counts the rows of all keys together, so a log entry or a stray record shows up too.
  std::int64_t record_count() {
    auto s = w.vault().connection.prepare("SELECT count(*) FROM profile_records");
    EXPECT_TRUE(s && s->step());
    return s->column_int64(0);
  }
  std::uint64_t active_operations() { return (*lifecycle.coordination->lock())->active_operations; }
};

std::string extra_incomes(std::size_t n) {
  // Starts with a comma because ledger places it after the payments field: n = 2 gives
  // ,"extraIncomes":[{},{}].
  std::string list = R"(,"extraIncomes":[)";
  for (std::size_t i = 0; i < n; ++i) list += i ? ",{}" : "{}";
  return list + "]";
}

TEST(DesktopStorePayload, FaultsAnswerTheirSentenceBeforeAnySessionCheck) {
  // Has the length of a session token, but no session is open that it could match.
  const std::string token(43, 'o');
  const std::string fields = "De opslagaanvraag bevat onbekende of ontbrekende velden.";
  const std::string bad_value = "De opslagwaarde is ongeldig of te groot.";
  const std::string ledger_json = "De administratie bevat ongeldige gegevens. Er is niets overschreven.";
  const std::string ledger_shape = "De administratie is onvolledig. Er is niets overschreven.";
  const std::string draft_big = "Het instelconcept is ongeldig of te groot.";
  const std::string draft_bad = "Het instelconcept is ongeldig.";

  json fifth = payload(kAppearanceKey, "{}", nullptr, token);
  fifth["extra"] = 1;
  json no_token = payload(kAppearanceKey, "{}", nullptr, token);
  no_token.erase("sessionToken");
  // Still four fields, so counting them is not enough; the names have to be checked as well.
  json renamed = payload(kAppearanceKey, "{}", nullptr, token);
  renamed.erase("expected");
  renamed["Expected"] = nullptr;

  const std::string no_version = R"({"recurring":[],"invoices":[],"debts":[],"payments":[]})";
  // The version sits one level down, where a search through all depths would find it.
  const std::string nested_version = R"({"x":{"version":1},"recurring":[],"invoices":[],"debts":[],"payments":[]})";

  struct Case {
    const char* name;
    json payload;
    std::string sentence;
  };
  // Some rows break two rules at once and so fix the order of the checks: token before key, key
  // before value, size before JSON. The frame around the draft text takes 8 characters, so a
  // filling of the limit minus 7 makes a draft of the limit plus 1. A draft that parses but is no
  // object gets the sentence that also covers size.
  const std::vector<Case> cases = {
      {"payload an array", json::array({1, 2, 3, 4}), "De opslagaanvraag is ongeldig."},
      {"payload a text", json("{}"), "De opslagaanvraag is ongeldig."},
      {"a fifth field", fifth, fields},
      {"sessionToken missing", no_token, fields},
      {"four fields, one unknown", renamed, fields},
      {"empty object", json::object(), fields},
      {"sessionToken a number", with(payload(kAppearanceKey, "{}", nullptr, token), "sessionToken", 5),
       "De accountsessie ontbreekt."},
      {"sessionToken null, key wrong too", with(payload("nope", "{}", nullptr, token), "sessionToken", nullptr),
       "De accountsessie ontbreekt."},
      {"key in other letter case", payload("Zantorilek.public.proef.v1", ledger(), nullptr, token),
       "Deze opslagsleutel is niet toegestaan."},
      {"internal key", payload(kAuditKey, "[]", nullptr, token), "Deze opslagsleutel is niet toegestaan."},
      {"key a number, value wrong too", with(payload("x", 5, nullptr, token), "key", 7),
       "Deze opslagsleutel is niet toegestaan."},
      {"value a number", payload(kAppearanceKey, 5, nullptr, token), bad_value},
      {"value an object", payload(kAppearanceKey, json::object(), nullptr, token), bad_value},
      {"expected a boolean", payload(kAppearanceKey, "{}", true, token), bad_value},
      {"value one byte over the record limit", payload(kExperienceKey, std::string(kMaxRecordBytes + 1, 'a'), nullptr, token),
       bad_value},
      {"oversized ledger is judged by size first",
       payload(kLedgerKey, std::string(kMaxRecordBytes + 1, '{'), nullptr, token), bad_value},
      {"ledger no JSON", payload(kLedgerKey, "{\"version\":1,", nullptr, token), ledger_json},
      {"ledger after a byte-order mark", payload(kLedgerKey, "\xEF\xBB\xBF" + ledger(), nullptr, token), ledger_json},
      {"backup ledger no JSON", payload(kLedgerBackupKey, "nope", nullptr, token), ledger_json},
      {"ledger an array", payload(kLedgerKey, "[]", nullptr, token), ledger_shape},
      {"ledger version 1.0", payload(kLedgerKey, R"({"version":1.0,"recurring":[],"invoices":[],"debts":[],"payments":[]})", nullptr, token), ledger_shape},
      {"ledger version 1e0", payload(kLedgerKey, R"({"version":1e0,"recurring":[],"invoices":[],"debts":[],"payments":[]})", nullptr, token), ledger_shape},
      {"ledger version text", payload(kLedgerKey, R"({"version":"1","recurring":[],"invoices":[],"debts":[],"payments":[]})", nullptr, token), ledger_shape},
      {"ledger version 2", payload(kLedgerKey, R"({"version":2,"recurring":[],"invoices":[],"debts":[],"payments":[]})", nullptr, token), ledger_shape},
      {"ledger without version", payload(kLedgerKey, no_version, nullptr, token), ledger_shape},
      {"version only nested", payload(kLedgerKey, nested_version, nullptr, token), ledger_shape},
      {"ledger without payments", payload(kLedgerKey, R"({"version":1,"recurring":[],"invoices":[],"debts":[]})", nullptr, token), ledger_shape},
      {"ledger debts an object", payload(kLedgerKey, R"({"version":1,"recurring":[],"invoices":[],"debts":{},"payments":[]})", nullptr, token), ledger_shape},
      {"backup ledger incomplete", payload(kLedgerBackupKey, R"({"version":1})", nullptr, token), ledger_shape},
      {"extraIncomes null", payload(kLedgerKey, ledger(R"(,"extraIncomes":null)"), nullptr, token), ledger_shape},
      {"10,001 extra incomes", payload(kLedgerKey, ledger(extra_incomes(10'001)), nullptr, token), ledger_shape},
      {"draft one byte too long", payload(kOnboardingDraftKey, "{\"a\":\"" + std::string(kMaxOnboardingDraftBytes - 7, 'x') + "\"}", nullptr, token), draft_big},
      {"draft no JSON", payload(kOnboardingDraftKey, "{\"step\":", nullptr, token), draft_bad},
      {"draft an array", payload(kOnboardingDraftKey, "[]", nullptr, token), draft_big},
      {"draft a number", payload(kOnboardingDraftKey, "3", nullptr, token), draft_big},
  };

  StoreWorld s;  // no session is open: a check after the session check would answer the session's sentence
  for (const auto& c : cases) {
    auto r = s.store(c.payload);
    ASSERT_FALSE(r.ok()) << c.name << ": accepted";
    EXPECT_EQ(r.error().message, c.sentence) << c.name;
  }
  // No refused payload may leave a row, not even in the log.
  EXPECT_EQ(s.record_count(), 0);
  EXPECT_EQ(s.active_operations(), 0u) << "every refusal released the guard";
}

TEST(DesktopStorePayload, ShapesAtTheLimitsAreStored) {
  StoreWorld s;
  s.open_owner();
  struct Case {
    const char* name;
    std::string_view key;
    std::string value;
  };
  // The frame is 6 characters before the filling and 2 after it, so the limit minus 8 lands
  // exactly on the limit.
  std::string draft = "{\"a\":\"" + std::string(kMaxOnboardingDraftBytes - 8, 'x') + "\"}";
  ASSERT_EQ(draft.size(), kMaxOnboardingDraftBytes);
  // Counting commas at any depth would give 19,999 here, over the limit of 10,000, while
  // extraIncomes itself has one element.
  std::string ones = "[1";  // one element holding 20,000 numbers
  for (int i = 1; i < 20'000; ++i) ones += ",1";
  ones += "]";
  const std::vector<Case> cases = {
      {"10,000 extra incomes", kLedgerKey, ledger(extra_incomes(10'000))},
      {"nested elements do not count as extra incomes", kLedgerBackupKey, ledger(R"(,"extraIncomes":[)" + ones + "]")},
      {"any other fields beside the required", kLedgerBackupKey, ledger(R"(,"settings":{"version":"x"},"z":[1.5])")},
      {"draft of exactly the limit", kOnboardingDraftKey, draft},
      {"appearance text that is no JSON", kAppearanceKey, "not json at all"},
      {"record of exactly the limit", kDashboardLayoutKey, std::string(kMaxRecordBytes, 'l')},
  };
  for (const auto& c : cases) {
    // The backup key occurs twice, so its second write must send the first value as expected or it
    // would be a conflict.
    auto before = s.stored(c.key);
    auto r = s.store(c.key, c.value, before ? json(*before) : json(nullptr));
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message;
    EXPECT_TRUE(r->is_null()) << c.name;
    EXPECT_EQ(s.stored(c.key), c.value) << c.name;
  }
}

TEST(DesktopStoreCompareAndSet, OnlyTheValueLastSeenMayBeReplaced) {
  StoreWorld s;
  s.open_owner();
  const std::string first = ledger(R"(,"n":1)"), second = ledger(R"(,"n":2)");

  ASSERT_TRUE(s.store(kLedgerKey, first, nullptr).ok()) << "a first write with nothing expected";
  struct Case {
    const char* name;
    json expected;
  };
  // The comparison is by bytes, not by meaning: a trailing space leaves the JSON equal but still
  // counts as another value.
  for (const auto& c : std::vector<Case>{{"a repeated first write", nullptr},
                                         {"a stale text", ledger(R"(,"n":0)")},
                                         {"the text with one byte more", first + " "}}) {
    auto r = s.store(kLedgerKey, second, c.expected);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error().message, kConflict) << c.name;
    EXPECT_EQ(s.stored(kLedgerKey), first) << c.name;
  }
  ASSERT_TRUE(s.store(kLedgerKey, second, first).ok());
  EXPECT_EQ(s.stored(kLedgerKey), second);

  // Every key has the same rule, and expecting a record that was never written is a conflict too.
  auto missing = s.store(kExperienceKey, "{}", "{}");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message, kConflict);
  EXPECT_FALSE(s.stored(kExperienceKey));
}

TEST(DesktopStoreCompareAndSet, NullValueDeletesTheRecord) {
  StoreWorld s;
  s.open_owner();
  // These texts become JSON strings, not objects, so the record keeps them byte for byte.
  ASSERT_TRUE(s.store(kAppearanceKey, "{\"mode\":\"dark\"}", nullptr).ok());

  auto stale = s.store(kAppearanceKey, nullptr, "{\"mode\":\"light\"}");
  ASSERT_FALSE(stale.ok());
  EXPECT_EQ(stale.error().message, kConflict);
  EXPECT_EQ(s.stored(kAppearanceKey), "{\"mode\":\"dark\"}");

  ASSERT_TRUE(s.store(kAppearanceKey, nullptr, "{\"mode\":\"dark\"}").ok());
  EXPECT_FALSE(s.stored(kAppearanceKey));
  // The row itself is gone, rather than kept with an empty value.
  EXPECT_EQ(s.record_count(), 0);
  EXPECT_TRUE(s.store(kAppearanceKey, nullptr, nullptr).ok()) << "deleting what does not exist succeeds";
  EXPECT_TRUE(s.audit().empty()) << "only the ledger is logged";
}

TEST(DesktopStoreLedger, SavesAndDeletesOfTheLedgerAreLoggedForThePersonWhoWrote) {
  StoreWorld s;
  // The second parent's session is the open one, so the log must name the writer and not the owner
  // of the records.
  s.token = s.w.install(s.w.second_parent_session());

  ASSERT_TRUE(s.store(kLedgerKey, ledger(), nullptr).ok());
  ASSERT_TRUE(s.store(kLedgerBackupKey, ledger(), nullptr).ok());
  EXPECT_EQ(s.stored(kLedgerKey), ledger()) << "a second parent writes the owner's records";
  json log = s.audit();
  ASSERT_EQ(log.size(), 1u) << "the backup copy is not logged: " << log.dump();
  EXPECT_EQ(log[0]["action"], "administration.updated");
  EXPECT_EQ(log[0]["actorId"], kSecond);
  // An exact time can be expected because the entry does not take it from the running system
  // clock.
  EXPECT_EQ(log[0]["at"], 1'700'000'000);

  // Emptying the shared administration must not go unseen by the owner.
  ASSERT_TRUE(s.store(kLedgerKey, nullptr, ledger()).ok());
  EXPECT_FALSE(s.stored(kLedgerKey));
  log = s.audit();
  // The delete adds its entry at the end; the earlier one stays.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1]["action"], "administration.updated");
  EXPECT_EQ(log[1]["actorId"], kSecond);
}

TEST(DesktopStoreTransaction, AFailureAfterTheWriteKeepsThePreviousLedger) {
  StoreWorld s;
  s.open_owner();
  // This save also creates the log row, which the UPDATE below needs in order to have something to
  // damage.
  ASSERT_TRUE(s.store(kLedgerKey, ledger(R"(,"n":1)"), nullptr).ok());
  // An activity log that cannot be opened fails after the ledger row was already replaced.
  s.w.exec("UPDATE profile_records SET body=X'0102' WHERE key='__household_audit_v1'");

  auto r = s.store(kLedgerKey, ledger(R"(,"n":2)"), ledger(R"(,"n":1)"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, platform::kProtectionFailed);
  EXPECT_EQ(s.stored(kLedgerKey), ledger(R"(,"n":1)"));
  // SQLite has no nested BEGIN, so a transaction left open would make the delete below fail for
  // another reason.
  EXPECT_FALSE(s.w.vault().connection.in_transaction());

  // The same for a delete, whose log entry fails the same way.
  auto d = s.store(kLedgerKey, nullptr, ledger(R"(,"n":1)"));
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(s.stored(kLedgerKey), ledger(R"(,"n":1)"));
}

TEST(DesktopStoreTransaction, DatabaseRefusalsAnswerTheirSentencesAndChangeNothing) {
  StoreWorld s;
  s.open_owner();
  ASSERT_TRUE(s.store(kExperienceKey, "old", nullptr).ok());

  {
    // The database refuses changes of the records once the transaction has begun.
    ASSERT_TRUE(s.w.vault()
                    .connection
                    .exec("CREATE TEMP TRIGGER no_insert BEFORE INSERT ON profile_records BEGIN "
                          "SELECT RAISE(ABORT,'refused'); END;"
                          "CREATE TEMP TRIGGER no_delete BEFORE DELETE ON profile_records BEGIN "
                          "SELECT RAISE(ABORT,'refused'); END;")
                    .ok());
    // The expected value is right, so the comparison passes and the refusal comes from the
    // trigger. ABORT undoes only the failing statement; the store has to end the transaction
    // itself.
    auto write = s.store(kExperienceKey, "new", "old");
    ASSERT_FALSE(write.ok());
    EXPECT_EQ(write.error().message,
              "Opslaan op deze computer is niet gelukt. Maak een back-up en controleer de vrije schijfruimte.");
    auto erase = s.store(kExperienceKey, nullptr, "old");
    ASSERT_FALSE(erase.ok());
    EXPECT_EQ(erase.error().message, "Verwijderen is niet gelukt.");
    // TEMP triggers last as long as the connection, so they must go before the store is used
    // again.
    ASSERT_TRUE(s.w.vault().connection.exec("DROP TRIGGER no_insert; DROP TRIGGER no_delete;").ok());
    EXPECT_EQ(s.stored(kExperienceKey), "old");
  }
  {
    // Another connection holds the write lock, and this one does not wait.
    ASSERT_TRUE(s.w.vault().connection.set_busy_timeout(std::chrono::milliseconds(0)).ok());
    // This thread holds the competing lock as well, so waiting could not help; with a timeout of
    // zero the answer comes at once.
    auto other = common::sqlite::Connection::open(s.w.fx.database_file());
    ASSERT_TRUE(other);
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
    auto busy = s.store(kExperienceKey, "new", "old");
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.error().message, "De lokale opslag is tijdelijk bezet.");
    ASSERT_TRUE(other->exec("ROLLBACK").ok());
  }
  EXPECT_EQ(s.stored(kExperienceKey), "old");
  EXPECT_TRUE(s.store(kExperienceKey, "new", "old").ok()) << "the store works again afterwards";
}

TEST(DesktopStoreGuard, WritesDuringAPendingCloseButNotAfterTheExitWasApproved) {
  StoreWorld s;
  s.open_owner();
  auto request = lifecycle::open_close_request(s.lifecycle, "quit");
  ASSERT_TRUE(request.ok());
  // The open close request turns away an ordinary operation, while the save below still gets
  // through.
  EXPECT_FALSE(lifecycle::begin_operation(s.lifecycle, false).ok()) << "other commands are held back";
  auto pending = s.store(kLedgerKey, ledger(), nullptr);
  ASSERT_TRUE(pending.ok()) << pending.error().message;
  EXPECT_EQ(s.active_operations(), 0u) << "the guard was released";

  (*s.lifecycle.coordination->lock())->exit_approved = true;
  // The expected value matches what is stored, so only the approved exit can cause this refusal.
  auto refused = s.store(kLedgerKey, ledger(R"(,"late":true)"), ledger());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, kBusyGuard);
  EXPECT_EQ(s.stored(kLedgerKey), ledger());
}

TEST(DesktopStoreSession, OnlyTheOpenParentSessionMayWrite) {
  StoreWorld s;
  s.w.add_account(kChild, "Kim", 400);
  s.w.mark_child(kChild, kOwner);
  // Put together by hand: the session is open and its token is the one sent, so the refusal can
  // only come from the account being a child's.
  Session child;
  child.scope = s.w.stored_summary(kChild);
  child.token = std::string(43, 'k');
  child.data_key = s.w.fx.random.bytes(32);
  s.token = s.w.install(std::move(child));

  auto r = s.store(kAppearanceKey, "{}", nullptr);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Deze functie is alleen beschikbaar in het ontgrendelde ouderaccount.");

  s.open_owner();
  // The four are 43, 42, 44 and 0 characters long, so both wrong content and wrong length are
  // tried; the size in the message tells which one failed.
  for (std::string stale : {std::string(43, 'x'), std::string(42, 'o'), std::string(44, 'o'), std::string()}) {
    auto t = s.store(payload(kAppearanceKey, "{}", nullptr, stale));
    ASSERT_FALSE(t.ok()) << stale.size();
    EXPECT_EQ(t.error().message,
              "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.");
  }
  // Covers the child's attempt as well as the four with a wrong token.
  EXPECT_EQ(s.record_count(), 0);
}

TEST(DesktopStoreCommand, TheRegisteredBodyAnswersNullOrTheSentence) {
  StoreWorld s;
  s.open_owner();
  dispatch::Dispatcher dispatcher(1, 1);
  for (const char* key : {"app", "state"}) dispatcher.register_state(key);
  register_store_command(dispatcher, s.w.state, s.lifecycle);

  auto call = [&](const json& p) {
    // The callback writes into this local by reference, which works only because the command
    // answers before the lambda returns.
    std::optional<dispatch::CommandAnswer> answer;
    dispatcher.dispatch_command("desktop_store", json{{"payload", p}},
                                [&answer](dispatch::CommandAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(answer) << "a synchronous command answers at once";
    // Gives a failure that the checks below can report, instead of reading an empty optional.
    return answer.value_or(dispatch::CommandAnswer::failure("no answer"));
  };
  auto ok = call(payload(kLedgerKey, ledger(), nullptr, s.token));
  EXPECT_TRUE(ok.ok) << ok.error;
  EXPECT_TRUE(ok.value.is_null());
  // The same payload again: expected is still null but the record now exists, and the conflict
  // sentence passes through the dispatcher unchanged.
  auto conflict = call(payload(kLedgerKey, ledger(), nullptr, s.token));
  EXPECT_FALSE(conflict.ok);
  EXPECT_EQ(conflict.error, kConflict);
}

}  // namespace
}  // namespace tessaryn::vault
