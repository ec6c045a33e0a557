#include "premium/module_store.h"

#include <gtest/gtest.h>

#include <string>

#include "household_fixture.h"
#include "premium/module_ids.h"
#include "vault/record_store.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;
using testing::kChild;
using testing::kOwner;

// Tests compare the sentences whole, so any change in the store's wording shows up as a failure.
constexpr const char* kConflict =
    "Deze gegevens zijn ondertussen gewijzigd. Heropen de pagina om de nieuwste versie te laden.";
constexpr const char* kInvalid = "De uitbreidingsgegevens zijn ongeldig of te groot.";
// Written out instead of built with module_record_key. If the key format changed, records already
// stored under the old key would no longer be found, and the tests using this constant would fail.
constexpr const char* kPlannerKey = "__premium_jaarplanner_v1";

// A complete planner entry. The json type sorts its keys, so a dump begins with amount whatever
// order is used here.
json entry(const std::string& id, const std::string& name = "Vakantiegeld") {
  return json{{"id", id}, {"name", name}, {"kind", "income"}, {"amount", 120000}, {"reserved", 0}, {"date", "2025-05-25"}};
}

// The owner's account with its session open and a counting projection refresh that can be made to fail.
struct PremiumWorld {
  testing::HouseholdWorld w;
  vault::Session owner;
  // The token that load and save send. A test switches account by assigning the token of another
  // installed session.
  std::string token;
  int refreshes = 0;
  bool refresh_fails = false;
  // Captures this, so a PremiumWorld must not be copied or moved: the copy's refresh would go on
  // counting in the first object. The count goes up before the failure check, so a failed refresh
  // counts too.
  ProjectionRefresh refresh = [this](vault::DesktopState&, vault::VaultState&, const vault::Session&) -> Result<void> {
    ++refreshes;
    if (refresh_fails) return user_error("De kinderweergave kon niet worden bijgewerkt.");
    return {};
  };

  PremiumWorld() {
    w.add_household();
    // One owner session is kept for reading and writing records directly. A second one goes to
    // install, which returns the token that requests have to carry.
    owner = w.owner_session();
    token = w.install(w.owner_session());
  }

  // The data comes as a pointer so that a test can tell absent data (nullptr) from a pointer to a
  // JSON null.
  Result<nlohmann::ordered_json> call(std::string_view module, std::string_view operation,
                                      std::optional<std::uint64_t> expected, const json* data,
                                      std::string_view with_token) {
    return premium_data(w.state, PremiumDataRequest{with_token, module, operation, expected, data}, refresh);
  }
  Result<nlohmann::ordered_json> load(std::string_view module) { return call(module, "load", std::nullopt, nullptr, token); }
  Result<nlohmann::ordered_json> save(std::string_view module, std::optional<std::uint64_t> expected, const json& data) {
    return call(module, "save", expected, &data, token);
  }
  std::optional<std::string> stored(std::string_view key) { return w.read_record(owner, key); }
  // Writes the text as it is, without the module rules or the revision check, so it can plant
  // records that a save would refuse.
  void store_raw(std::string_view key, std::string_view text) { w.write_record(owner, key, text); }
  // Counts the records of all accounts and modules together, so zero means that nothing at all was
  // written.
  std::int64_t record_count() {
    auto s = w.vault().connection.prepare("SELECT count(*) FROM profile_records");
    EXPECT_TRUE(s && s->step());
    return s->column_int64(0);
  }
};

// Gives success and failure one text form. A success starts with "(ok)", so comparing it with an
// expected error sentence fails and shows the data that came back.
std::string error_of(const Result<nlohmann::ordered_json>& r) { return r.ok() ? "(ok) " + r.value().dump() : r.error().message; }

TEST(PremiumModuleIds, SixIdsInTheirOrderAndTheirRecordKeys) {
  EXPECT_EQ(kModuleIds.size(), 6u);
  EXPECT_EQ(kModuleIds.front(), "inzicht-plus");
  EXPECT_EQ(kModuleIds.back(), "begeleider");
  EXPECT_EQ(module_record_key("junior-groei"), "__premium_junior-groei_v1");
  // Ids are matched exactly: a capital letter or a trailing space is enough to make one unknown.
  for (std::string_view bad : {"Jaarplanner", "jaarplanner ", "", "documenten", "__proto__"}) {
    auto r = check_module_id(bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message, "Deze uitbreiding is onbekend.");
  }
}

TEST(PremiumStoreLoad, ANeverSavedModuleReadsAsRevisionZeroAndStoresNothing) {
  PremiumWorld p;
  for (auto id : kModuleIds) {
    auto r = p.load(id);
    ASSERT_TRUE(r.ok()) << id << ": " << r.error().message;
    EXPECT_EQ(r->dump(), R"({"data":{},"revision":0})") << id;
  }
  // Six loads have run by now, so revision 0 is an answer for a missing record and not something a
  // load writes.
  EXPECT_EQ(p.record_count(), 0);
}

TEST(PremiumStoreRevision, ASaveNeedsTheRevisionLastReadAndRaisesItByOne) {
  PremiumWorld p;
  const json first = {{"entries", json::array({entry("a")})}};
  auto saved = p.save("jaarplanner", 0, first);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(), R"({"data":{"entries":[{"amount":120000,"date":"2025-05-25","id":"a","kind":"income","name":"Vakantiegeld","reserved":0}]},"revision":1})");
  EXPECT_EQ(p.stored(kPlannerKey), saved->dump()) << "stored compactly, keys in byte order, data before revision";

  const json second = {{"entries", json::array()}};
  // The stored revision is 1. The three wrong values are one behind, one ahead and none at all,
  // and they must all end in the same conflict.
  for (std::optional<std::uint64_t> stale : {std::optional<std::uint64_t>(0), std::optional<std::uint64_t>(2),
                                             std::optional<std::uint64_t>()}) {
    auto refused = p.save("jaarplanner", stale, second);
    ASSERT_FALSE(refused.ok()) << (stale ? std::to_string(*stale) : "null");
    EXPECT_EQ(refused.error().message, kConflict);
  }
  EXPECT_EQ(p.stored(kPlannerKey), saved->dump()) << "every refusal leaves the record";

  // Revision 1 is still the right one, which shows that the three refusals did not raise it.
  auto next = p.save("jaarplanner", 1, second);
  ASSERT_TRUE(next.ok()) << next.error().message;
  EXPECT_EQ(next->dump(), R"({"data":{"entries":[]},"revision":2})");
  auto loaded = p.load("jaarplanner");
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(loaded->dump(), next->dump());
  // Each module has its own record and revision.
  auto other = p.save("abonnementenbewaker", 0, json::object());
  ASSERT_TRUE(other.ok()) << other.error().message;
  EXPECT_EQ(other->dump(), R"({"data":{},"revision":1})");
}

TEST(PremiumStoreRefusals, RequestsThatAreRefusedBeforeAnythingIsWritten) {
  PremiumWorld p;
  const json empty = json::object();
  // A default-made json is null. Its address is not nullptr, so this is the case of data that is
  // present but null.
  const json null_value;
  struct Case {
    const char* name;
    std::string module, operation;
    const json* data;
    std::string sentence;
  };
  const json begeleider_key = {{"note", "x"}};
  const json extra_top = {{"entries", json::array()}, {"more", 1}};
  // The value 2 lies within the allowed targets; it is refused because parsing 2.0 gives a
  // floating-point number.
  const json fraction = json::parse(R"({"weeklyTarget":2.0})");
  const Case cases[] = {
      {"unknown module", "Jaarplanner", "load", nullptr, "Deze uitbreiding is onbekend."},
      {"unknown operation", "jaarplanner", "remove", &empty, "De lokale uitbreidingsactie is ongeldig."},
      {"data absent", "jaarplanner", "save", nullptr, "De uitbreidingsgegevens ontbreken."},
      {"data null", "jaarplanner", "save", &null_value, "De uitbreidingsgegevens ontbreken."},
      {"coach page holds no data", "begeleider", "save", &begeleider_key, kInvalid},
      {"unknown top-level key", "jaarplanner", "save", &extra_top, kInvalid},
      {"integer written with a fraction", "junior-groei", "save", &fraction, kInvalid},
  };
  for (const auto& c : cases) {
    // Nothing is stored, so 0 is the right revision and no conflict can hide the refusal a row is
    // after.
    auto r = p.call(c.module, c.operation, 0, c.data, p.token);
    EXPECT_EQ(error_of(r), c.sentence) << c.name;
  }
  EXPECT_EQ(p.record_count(), 0);
  EXPECT_TRUE(p.save("begeleider", 0, empty).ok()) << "the coach page stores an empty object";

  // The module id is checked before the lock and the session: no session is needed for that answer.
  p.w.vault().session.reset();
  // If the session were checked first, the answer would be the sentence about a locked account.
  EXPECT_EQ(error_of(p.load("nope")), "Deze uitbreiding is onbekend.");
}

// A reports list whose compact text is exactly `bytes` long: reports allow further keys, padded here.
json data_of_size(std::size_t bytes) {
  json data = {{"reports", json::array()}};
  for (int i = 0; i < 6; ++i)
    data["reports"].push_back({{"id", "r" + std::to_string(i)},
                               {"name", "Rapport"},
                               {"filter", {{"from", "2025-01-01"}, {"to", "2025-01-31"}}},
                               {"pad", std::string(170'000, 'x')}});
  const std::size_t now = data.dump().size();
  auto& pad = data["reports"][5]["pad"].get_ref<std::string&>();
  // The letter y needs no escaping in JSON, so each one adds exactly one byte to the dump.
  pad.resize(pad.size() + (bytes - now), 'y');
  return data;
}

TEST(PremiumStoreLimits, DataOfExactlyOneMebibyteIsStoredOneByteMoreIsNot) {
  PremiumWorld p;
  const json at_limit = data_of_size(kMaxModuleDataBytes);
  ASSERT_EQ(at_limit.dump().size(), kMaxModuleDataBytes);
  const json over = data_of_size(kMaxModuleDataBytes + 1);
  ASSERT_EQ(over.dump().size(), kMaxModuleDataBytes + 1);

  // The oversized save goes first. The next save again names revision 0 and succeeds, so the
  // refused one left no record.
  EXPECT_EQ(error_of(p.save("inzicht-plus", 0, over)), kInvalid);
  auto r = p.save("inzicht-plus", 0, at_limit);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)["revision"], 1);
  auto loaded = p.load("inzicht-plus");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  // The limit applies to the data alone: the stored record also holds the revision and is
  // therefore larger than the limit.
  EXPECT_EQ(loaded->at("data").dump().size(), kMaxModuleDataBytes);
}

TEST(PremiumStoreSession, ChildAndStaleSessionsAreRefusedWithTheGuardsSentences) {
  PremiumWorld p;
  p.w.add_account(kChild, "Kim", 400);
  p.w.mark_child(kChild, kOwner);
  vault::Session child;
  // The child gets a complete session with its own scope, token and key, so the refusal below is
  // about the kind of account and not about a missing session.
  child.scope = p.w.stored_summary(kChild);
  child.token = std::string(43, 'k');
  child.data_key = p.w.fx.random.bytes(32);
  const std::string child_token = p.w.install(std::move(child));
  const json empty = json::object();
  for (std::string_view op : {"load", "save"}) {
    auto r = p.call("jaarplanner", op, 0, &empty, child_token);
    EXPECT_EQ(error_of(r), "Deze functie is alleen beschikbaar in het ontgrendelde ouderaccount.") << op;
  }

  // Puts an owner session back in place, so that the wrong token is the reason for the next
  // refusals and not the child's role.
  p.token = p.w.install(p.w.owner_session());
  // One token has the usual length but the wrong content, the other is empty. Both get the same
  // sentence, which does not tell them apart.
  for (std::string stale : {std::string(43, 'x'), std::string()}) {
    auto r = p.call("jaarplanner", "save", 0, &empty, stale);
    EXPECT_EQ(error_of(r), "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.")
        << stale.size();
  }
  EXPECT_EQ(p.record_count(), 0);
}

TEST(PremiumStoreRecord, TheRecordIsSealedInTheScopeAccountsStoreAndReadBackAsStored) {
  PremiumWorld p;
  const json data = {{"entries", json::array({entry("a", "Gemeentelijke belastingen")})}};
  ASSERT_TRUE(p.save("jaarplanner", 0, data).ok());
  {
    // Reads the table with plain SQL to see the bytes as they lie on disk, which stored would hand
    // back already opened.
    auto s = p.w.vault().connection.prepare("SELECT profile_id, key, body FROM profile_records");
    ASSERT_TRUE(s && s->step());
    EXPECT_EQ(s->column_text(0), kOwner);
    EXPECT_EQ(s->column_text(1), kPlannerKey);
    const auto body = s->column_blob(2);
    EXPECT_EQ(std::string(body.begin(), body.end()).find("belastingen"), std::string::npos) << "stored sealed";
  }

  // A second parent works in the owner's administration and sees the same record.
  p.token = p.w.install(p.w.second_parent_session());
  auto loaded = p.load("jaarplanner");
  ASSERT_TRUE(loaded.ok()) << loaded.error().message;
  EXPECT_EQ(loaded->at("data").dump(), data.dump());

  // Other members of a stored record come back with a load and are dropped by the next save.
  p.store_raw(kPlannerKey, R"({"revision":4,"data":{"entries":[]},"note":"van elders"})");
  auto with_extra = p.load("jaarplanner");
  ASSERT_TRUE(with_extra.ok()) << with_extra.error().message;
  EXPECT_EQ(with_extra->at("note"), "van elders");
  auto saved = p.save("jaarplanner", 4, data);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  // The comparison covers the whole text, so a note that survived the save would make it fail.
  EXPECT_EQ(p.stored(kPlannerKey), R"({"data":)" + data.dump() + R"(,"revision":5})");
}

TEST(PremiumStoreRecord, DamagedAndMisshapenStoredRecords) {
  PremiumWorld p;
  const json empty = json::object();
  struct Case {
    const char* name;
    std::string body;
    // The expected answers for a load and for a save. "(ok)" stands for any success, whatever data
    // comes with it.
    std::string load, save;
  };
  const std::string corrupt = "De lokale uitbreidingsgegevens zijn beschadigd.";
  const std::string shape = "De opgeslagen modulegegevens hebben een ongeldig formaat.";
  const std::string revision = "De lokale revisie is ongeldig.";
  // Load and save look at different parts of the record. A load checks the data but passes a
  // strange revision through; a save needs a usable revision but replaces the data, so it can
  // repair a record whose data breaks the schema. The largest revision is the highest 64-bit
  // value, and adding one would wrap to 0, so the save is refused.
  const Case cases[] = {
      {"no JSON", "{\"data\":", corrupt, corrupt},
      {"an array", "[]", shape, revision},
      {"data breaks the schema", R"({"data":{"x":1},"revision":2})", shape, "(ok)"},
      {"negative revision", R"({"data":{},"revision":-1})", "(ok)", revision},
      {"revision with a fraction", R"({"data":{},"revision":1.0})", "(ok)", revision},
      {"revision missing", R"({"data":{}})", "(ok)", revision},
      {"largest revision", R"({"data":{},"revision":18446744073709551615})", "(ok)", "De lokale revisie is te groot."},
  };
  for (const auto& c : cases) {
    // Overwrites whatever the previous row left, including the record of a save that succeeded.
    p.store_raw(kPlannerKey, c.body);
    auto l = p.load("jaarplanner");
    // For "(ok)" the first four characters are compared, otherwise the whole sentence.
    EXPECT_EQ(error_of(l).substr(0, c.load == "(ok)" ? 4 : std::string::npos), c.load) << c.name;
    // The save names the stored revision where there is one.
    json stored = json::parse(c.body, nullptr, false);
    // A revision of -1 or 1.0 is not an unsigned number, so those rows send 0. The row with
    // revision 2 sends 2, which keeps a conflict from hiding the answer it tests.
    std::uint64_t expected = stored.is_object() && stored.contains("revision") && stored["revision"].is_number_unsigned()
                                 ? stored["revision"].get<std::uint64_t>()
                                 : 0;
    auto s = p.call("jaarplanner", "save", expected, &empty, p.token);
    EXPECT_EQ(error_of(s).substr(0, c.save == "(ok)" ? 4 : std::string::npos), c.save) << c.name;
    if (c.save != "(ok)") {
      // The text must be unchanged to the byte: a refused save does not tidy up a damaged record.
      EXPECT_EQ(p.stored(kPlannerKey), c.body) << c.name;
    }
  }
  // A damaged record fails even an unknown operation with its read error.
  p.store_raw(kPlannerKey, "niet json");
  EXPECT_EQ(error_of(p.call("jaarplanner", "remove", 0, &empty, p.token)), corrupt);
}

TEST(PremiumStoreProjection, AJuniorSaveRefreshesTheChildrenAndAFailedRefreshKeepsThePreviousRecord) {
  PremiumWorld p;
  const json first = {{"weeklyTarget", 3}};
  ASSERT_TRUE(p.save("junior-groei", 0, first).ok());
  EXPECT_EQ(p.refreshes, 1);
  ASSERT_TRUE(p.save("jaarplanner", 0, json::object()).ok());
  EXPECT_EQ(p.refreshes, 1) << "only the junior module feeds the children's view";

  p.refresh_fails = true;
  auto r = p.save("junior-groei", 1, json{{"weeklyTarget", 5}});
  EXPECT_EQ(error_of(r), "De kinderweergave kon niet worden bijgewerkt.");
  // The record still has target 3 and revision 1, so the failed refresh undid the save as a whole.
  EXPECT_EQ(p.stored("__premium_junior-groei_v1"), R"({"data":{"weeklyTarget":3},"revision":1})");
  // A transaction left open would make the next BEGIN on this connection fail, so the error path
  // has to close it.
  EXPECT_FALSE(p.w.vault().connection.in_transaction());
}

TEST(PremiumStoreTransaction, AnotherWriterHoldingTheDatabaseAnswersBusy) {
  PremiumWorld p;
  // With no waiting time SQLite reports the lock at once instead of trying again for a while.
  ASSERT_TRUE(p.w.vault().connection.set_busy_timeout(std::chrono::milliseconds(0)).ok());
  auto other = common::sqlite::Connection::open(p.w.fx.database_file());
  ASSERT_TRUE(other);
  // Takes the write lock straight away without changing anything, so the rollback below has
  // nothing to undo except the lock.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
  EXPECT_EQ(error_of(p.save("jaarplanner", 0, json::object())), "De moduleopslag is tijdelijk bezet.");
  ASSERT_TRUE(other->exec("ROLLBACK").ok());
  EXPECT_EQ(p.record_count(), 0);
  // The same save with the same revision succeeds once the lock is gone, so a caller may simply
  // repeat a request that was answered busy.
  EXPECT_TRUE(p.save("jaarplanner", 0, json::object()).ok());
}

TEST(PremiumStoreCommand, TheRegisteredBodyTakesTheArgumentsOfTheTable) {
  PremiumWorld p;
  dispatch::Dispatcher dispatcher(1, 1);
  dispatcher.register_state("state");
  register_premium_commands(dispatcher, p.w.state, p.refresh);
  auto call = [&](const std::string& name, const json& args) {
    std::optional<dispatch::CommandAnswer> answer;
    // The callback writes to a local variable by reference, so it has to run before this function
    // returns. A missing answer is recorded as a failure and replaced by a failed one, so that
    // callers always have something to inspect.
    dispatcher.dispatch_command(name, args, [&answer](dispatch::CommandAnswer a) { answer = std::move(a); });
    EXPECT_TRUE(answer) << "a synchronous command answers at once";
    return answer.value_or(dispatch::CommandAnswer::failure("no answer"));
  };
  // Takes its argument by value and adds the token and module id that the premium_data calls here
  // share.
  auto args = [&](json more) {
    more["sessionToken"] = p.token;
    more["moduleId"] = "junior-groei";
    return more;
  };
  auto load = call("premium_data", args({{"operation", "load"}}));
  ASSERT_TRUE(load.ok) << load.error;
  EXPECT_EQ(load.value.dump(), R"({"data":{},"revision":0})");

  // The u suffix stores the number as unsigned, the kind the JSON parser also gives a plain 0.
  auto save = call("premium_data", args({{"operation", "save"}, {"expected", 0u},
                                           {"data", {{"notes", "Samen sparen"}, {"weeklyTarget", 2}}}}));
  ASSERT_TRUE(save.ok) << save.error;
  EXPECT_EQ(save.value.dump(), R"({"data":{"notes":"Samen sparen","weeklyTarget":2},"revision":1})");
  // Shows that the refresh handed over at registration is the one a save through the dispatcher
  // calls.
  EXPECT_EQ(p.refreshes, 1);

  // Revision 1 is the current one, so the missing data is the one thing wrong with this request.
  auto missing = call("premium_data", args({{"operation", "save"}, {"expected", 1u}}));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.error, "De uitbreidingsgegevens ontbreken.");
  auto documents = call("premium_document", {{"sessionToken", p.token}, {"operation", "list"}});
  EXPECT_EQ(documents.error, dispatch::kNotAvailableSentence) << "the vault is not part of this build";
}

}  // namespace
}  // namespace tessaryn::premium
