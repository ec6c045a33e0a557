/*
 * Checks the household functions directly, without commands or a dispatcher: birth dates and age
 * bands, name comparison, table creation, a second parent's unlock, the activity log and the
 * overview. The vault tests each build a HouseholdWorld, fill its tables with rows and make
 * sessions by hand. Accounts must be added before a session is made for them, because the
 * session's scope and actor are read back from the stored rows. A link row lets
 * unlock_household_access turn a second parent's session into one over the owner's administration;
 * append_household_audit then writes to the owner's log, and household_info reads links and log
 * together. Refusals are compared by their exact sentence.
 */
#include "household/household.h"

#include <gtest/gtest.h>

#include "household/sentences.h"
#include "household_fixture.h"
#include "vault/sentences.h"

namespace tessaryn::household {
namespace {

using namespace std::chrono;
using tessaryn::testing::HouseholdWorld;
using tessaryn::testing::kChild;
using tessaryn::testing::kOwner;
using tessaryn::testing::kSecond;
using Json = nlohmann::ordered_json;

// Held as std::string so that one column of the case table can take either an age or a sentence.
const std::string kInvalidDate(sentences::kBirthDateInvalid);
const std::string kOutOfRange(sentences::kBirthDateOutOfRange);

// Folds both outcomes into one text, the age in decimals or the refusal, so a single table covers
// accepted and refused dates.
std::string age_or_sentence(std::string_view text, year_month_day today) {
  auto r = parse_birth_date(text, today);
  return r ? std::to_string(*r) : r.error().message;
}

// The table keeps two refusals apart. Text that is no calendar date in year-month-day order is
// invalid. A date in the future, before the oldest year, or written with too few digits, a longer
// year or a sign is out of range.
TEST(HouseholdBirthDate, AgesAndRefusalsAgainstToday) {
  const year_month_day june15{year(2025), month(6), day(15)};
  struct Case {
    const char* name;
    const char* text;
    year_month_day today;
    std::string expected;
  } cases[] = {
      {"today itself", "2025-06-15", june15, "0"},
      {"tomorrow", "2025-06-16", june15, kOutOfRange},
      {"eighteenth birthday today", "2007-06-15", june15, "18"},
      {"eighteenth birthday tomorrow", "2007-06-16", june15, "17"},
      {"birthday later in the year by month", "2000-07-01", june15, "24"},
      {"birthday earlier in the year by month", "2000-05-31", june15, "25"},
      {"exactly 125 years back", "1900-06-15", june15, "125"},
      // The limit compares calendar years: one day more than 125 years is still in year 1900.
      {"125 years and one day back", "1900-06-14", june15, "125"},
      {"first day of the oldest year", "1900-01-01", june15, "125"},
      {"last day before the oldest year", "1899-12-31", june15, kOutOfRange},
      {"leap day, day before its birthday", "2012-02-29", year_month_day{year(2013), month(2), day(28)}, "0"},
      {"leap day, first of March in a common year", "2012-02-29", year_month_day{year(2013), month(3), day(1)}, "1"},
      {"leap day on a leap day", "2012-02-29", year_month_day{year(2016), month(2), day(29)}, "4"},
      {"leap day in a common year", "2023-02-29", june15, kInvalidDate},
      {"thirtieth of February", "2010-02-30", june15, kInvalidDate},
      {"month thirteen", "2010-13-01", june15, kInvalidDate},
      {"month zero", "2010-00-10", june15, kInvalidDate},
      {"day zero", "2010-01-00", june15, kInvalidDate},
      {"no leading zeros", "2010-1-5", june15, kOutOfRange},
      {"five-digit year", "02010-01-05", june15, kOutOfRange},
      {"signed year", "+2010-01-05", june15, kOutOfRange},
      {"empty", "", june15, kInvalidDate},
      {"words", "vijf mei", june15, kInvalidDate},
      {"slashes", "2010/01/05", june15, kInvalidDate},
      {"day first", "05-01-2010", june15, kInvalidDate},
      {"trailing blank", "2010-01-05 ", june15, kInvalidDate},
      {"leading blank", " 2010-01-05", june15, kInvalidDate},
      {"time appended", "2010-01-05T00:00", june15, kInvalidDate},
      {"three-digit day", "2010-01-005", june15, kInvalidDate},
  };
  // The age is the difference in years, less one while the birthday is still to come: 2007-06-16
  // seen from 2025-06-15 gives 18 - 1 = 17. Someone born on 29 February turns a year older on 1
  // March in a common year, so 2012-02-29 is still 0 on 28 February 2013.
  for (const auto& c : cases) EXPECT_EQ(age_or_sentence(c.text, c.today), c.expected) << c.name << ": " << c.text;
}

struct HouseholdAgeProfile : ::testing::Test {
  // Local noon on 15 June 2025 in any time zone within twelve hours of UTC.
  common::ManualClock clock{system_clock::time_point(sys_days(year_month_day{year(2025), month(6), day(15)}) + hours(12))};
};

TEST_F(HouseholdAgeProfile, BandsChangeOnTheBirthdays) {
  // Stops the test early if the machine's time zone moves the date. At UTC+13, for instance, noon
  // UTC is already 01:00 on 16 June, and every birthday edge below would be off by a day.
  ASSERT_EQ(local_today(clock), (year_month_day{year(2025), month(6), day(15)}));
  struct Case {
    const char* birth;
    int age;
    const char* band;
  } cases[] = {
      {"2025-06-15", 0, "junior"},    {"2013-06-16", 11, "junior"}, {"2013-06-15", 12, "teen"},
      {"2009-06-16", 15, "teen"},     {"2009-06-15", 16, "youth"},  {"2007-06-16", 17, "youth"},
      {"2007-06-15", 18, "young-adult"}, {"1900-01-01", 125, "young-adult"},
  };
  // Each pair of cases sits on either side of a band's edge: junior up to 11, teen from 12, youth
  // from 16, young-adult from 18. Born on 2013-06-16, a child is 11 and junior today and becomes a
  // teen tomorrow.
  for (const auto& c : cases) {
    const Json p = build_age_profile(std::string(c.birth), clock);
    // Two ordered_json objects are equal only when their members also stand in the same order, so
    // this pins the field order too.
    EXPECT_EQ(p, Json::parse(R"({"birthDate":")" + std::string(c.birth) + R"(","age":)" + std::to_string(c.age) +
                             R"(,"ageBand":")" + c.band + R"(","needsAge":false,"localOnly":true})"))
        << c.birth;
  }
}

// Without a usable date the profile is still built, with needsAge set. An unreadable text stays in
// birthDate as it was stored, while a missing one becomes null.
TEST_F(HouseholdAgeProfile, MissingOrUnreadableDateIsUnknownAndKeepsTheStoredText) {
  EXPECT_EQ(build_age_profile(std::nullopt, clock).dump(),
            R"({"birthDate":null,"age":null,"ageBand":"unknown","needsAge":true,"localOnly":true})");
  EXPECT_EQ(build_age_profile(std::string("2010-02-30"), clock).dump(),
            R"({"birthDate":"2010-02-30","age":null,"ageBand":"unknown","needsAge":true,"localOnly":true})");
  // A well-formed date can be unusable too: this one is a day after the clock's today.
  EXPECT_EQ(build_age_profile(std::string("2025-06-16"), clock)["ageBand"], "unknown");
}

// All accounts share one id, since the name comparisons look at names alone. The comma keeps the
// push and the naming of the new element in one loop body.
std::vector<vault::AccountSummary> named(std::initializer_list<const char*> names) {
  std::vector<vault::AccountSummary> out;
  for (const char* n : names) out.push_back(tessaryn::testing::summary("id", vault::AccountKind::adult)), out.back().name = n;
  return out;
}

TEST(HouseholdNames, UnicodeLowerCaseEquality) {
  struct Case {
    const char* existing;
    const char* name;
    bool equal;
  } cases[] = {
      {"Anna", "anna", true},
      {"Anna", "ANNA", true},
      {"Émile", "émile", true},
      {"ÉMILE", "émile", true},
      {"Zoë", "ZOË", true},
      {"İlker", "i\xCC\x87lker", true},  // full mapping: dotted capital I lowers to i and a combining dot
      {"İlker", "ilker", false},
      {"STRASSE", "straße", false},    // lower-casing, not case folding
      {"Émile", "E\xCC\x81mile", false},  // no normalisation: a decomposed accent is another text
      {"Anna", "Anna ", false},        // no trimming
      {"Anna", "Ann", false},
  };
  // "Piet" comes first, so a match has to be found beyond the first account.
  for (const auto& c : cases)
    EXPECT_EQ(any_account_name_equal(named({"Piet", c.existing}), c.name), c.equal) << c.existing << " / " << c.name;
  EXPECT_FALSE(any_account_name_equal({}, "Anna"));
}

// This comparison folds only A to Z. "Émile" equals itself, but "émile" differs because the
// accented letter is not ASCII and its bytes are compared as they are.
TEST(HouseholdNames, AsciiOnlyCaseEqualityAndAdultLookup) {
  const auto accounts = named({"Anna", "Émile"});
  EXPECT_TRUE(any_name_equal_ignore_case(accounts, "ANNA"));
  EXPECT_TRUE(any_name_equal_ignore_case(accounts, "anna"));
  EXPECT_TRUE(any_name_equal_ignore_case(accounts, "Émile"));
  EXPECT_FALSE(any_name_equal_ignore_case(accounts, "émile"));
  EXPECT_FALSE(any_name_equal_ignore_case(accounts, "Anna "));

  std::vector<vault::AccountSummary> list{tessaryn::testing::summary(kChild, vault::AccountKind::child),
                                          tessaryn::testing::summary(kOwner)};
  // The id matches exactly, yet the account is passed over because it is a child's.
  EXPECT_FALSE(find_adult_account_by_id(list, kChild));
  ASSERT_TRUE(find_adult_account_by_id(list, kOwner));
  EXPECT_EQ(find_adult_account_by_id(list, kOwner)->id, kOwner);
}

TEST(HouseholdTables, CreatedOnceAndAgainAndReportedWhenTheyCannotBe) {
  HouseholdWorld w;  // made them once already
  auto& c = w.vault().connection;
  EXPECT_TRUE(create_child_profiles_table(c));
  EXPECT_TRUE(create_household_links_table(c));
  // query_only makes SQLite refuse writes, so creating a table fails. The drops must come first:
  // they are writes themselves, and with the tables still in place there would be nothing left to
  // create.
  w.exec("DROP TABLE household_links; DROP TABLE child_profiles; PRAGMA query_only=ON;");
  EXPECT_EQ(create_child_profiles_table(c).error().message, sentences::kChildTableFailed);
  EXPECT_EQ(create_household_links_table(c).error().message, sentences::kHouseholdTableFailed);
}

struct HouseholdUnlock : ::testing::Test {
  HouseholdWorld w;

  // The second parent's session right after its credentials were checked.
  vault::Session candidate() {
    vault::Session s;
    // The second account must already be in the table, otherwise stored_summary throws.
    s.scope = w.stored_summary(kSecond);
    s.token = std::string(43, 'c');
    // The session still holds the second parent's own key, the one the link's wrap was sealed
    // with.
    s.data_key = SecureBytes(w.second_key.span());
    return s;
  }
  // Gives "ok" or the refusal's sentence. On success the session passed in has been changed in
  // place, so tests look at s afterwards.
  std::string refusal(vault::Session& s) {
    auto r = unlock_household_access(w.vault(), s);
    return r ? "ok" : r.error().message;
  }
};

TEST_F(HouseholdUnlock, OpensTheOwnersAdministration) {
  w.add_household();
  vault::Session s = candidate();
  ASSERT_EQ(refusal(s), "ok");
  // The scope moves to the owner, and the person who signed in is kept as the actor.
  EXPECT_EQ(s.scope.id, kOwner);
  EXPECT_EQ(s.scope.name, "Olga");
  ASSERT_TRUE(s.actor);
  EXPECT_EQ(s.actor->id, kSecond);
  EXPECT_EQ(s.actor->name, "Sam");
  // The owner's key reached the session through the link's wrap, since the candidate started with
  // the second parent's key. The token stays the same.
  EXPECT_EQ(tessaryn::testing::text_of(s.data_key.span()), tessaryn::testing::text_of(w.owner_key.span()));
  EXPECT_EQ(s.token, std::string(43, 'c'));
}

// The owner appears in the link as its owner and not as its actor, so there is nothing to switch:
// scope and key stay and no actor is set.
TEST_F(HouseholdUnlock, OrdinaryAccountIsLeftAsItIs) {
  w.add_household();
  vault::Session s = w.owner_session();
  ASSERT_EQ(refusal(s), "ok");
  EXPECT_EQ(s.scope.id, kOwner);
  EXPECT_FALSE(s.actor);
  EXPECT_EQ(tessaryn::testing::text_of(s.data_key.span()), tessaryn::testing::text_of(w.owner_key.span()));
}

TEST_F(HouseholdUnlock, RefusalsLeaveTheCandidateForTheCallerToDiscard) {
  w.add_account(kOwner, "Olga", 100);
  w.add_account(kSecond, "Sam", 200);
  w.add_account(kChild, "Kim", 300);
  // Each case breaks one condition of the unlock and leaves the others intact as far as it can, so
  // the sentence tells which condition refused. The withdrawn link has an empty wrap and must
  // still be reported as withdrawn, not as a wrap that cannot be opened.
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string expected;
  } cases[] = {
      {"withdrawn link",
       [&] { w.add_link(kSecond, kOwner, std::vector<std::uint8_t>{}, false, 1); },
       std::string(sentences::kHouseholdAccessRevoked)},
      {"wrap not protected for this user",
       [&] { w.add_link(kSecond, kOwner, std::vector<std::uint8_t>(61, 7), true, 1); },
       std::string(platform::kProtectionFailed)},
      {"wrap sealed for another pair of ids",
       [&] {
         // Sealed with the right key and properly protected, but the associated data names kChild
         // instead of kSecond. Opening it for the second parent therefore fails on the ids alone.
         auto sealed = vault::seal_blob(w.fx.random, w.second_key.span(), w.owner_key.span(),
                                        vault::household_wrap_aad(kOwner, kChild));
         w.add_link(kSecond, kOwner, w.protect(*sealed), true, 1);
       },
       std::string(vault::sentences::kBlobForeign)},
      {"key of the wrong length",
       [&] { w.add_link(kSecond, kOwner, w.household_wrap(tessaryn::testing::bytes_of("short key")), true, 1); },
       std::string(sentences::kHouseholdKeyInvalid)},
      {"owner became a child account",
       [&] {
         // Link and key are in order here. The refusal comes from the owner's row, which now
         // counts as a child account and can no longer hold a shared administration.
         w.add_link(kSecond, kOwner, w.household_wrap(w.owner_key.span()), true, 1);
         w.mark_child(kOwner, kChild);
       },
       std::string(sentences::kSharedAdministrationGone)},
      {"links table unreadable", [&] { w.exec("DROP TABLE household_links"); },
       std::string(sentences::kHouseholdAccessReadFailed)},
  };
  for (const auto& c : cases) {
    // Undoes the previous case: a child mark or link left behind would decide the next outcome.
    // The accounts stay, as they were added once before the loop.
    w.exec("DELETE FROM child_profiles");
    w.exec("DROP TABLE IF EXISTS household_links");
    ASSERT_TRUE(create_household_links_table(w.vault().connection));
    c.arrange();
    // A fresh session for each case, so nothing a refused unlock may have changed is carried over.
    vault::Session s = candidate();
    EXPECT_EQ(refusal(s), c.expected) << c.name;
  }
}

struct HouseholdAudit : ::testing::Test {
  HouseholdWorld w;
  // Both accounts must exist before owner_session() and second_parent_session() can read them.
  void SetUp() override { w.add_household(); }
  // Gives null when no log was written, and throws when the stored text is not JSON.
  Json log(const vault::Session& s) {
    auto text = w.read_record(s, "__household_audit_v1");
    return text ? Json::parse(*text) : Json();
  }
};

TEST_F(HouseholdAudit, AppendsWhoDidWhatAndWhenToTheOwnersLog) {
  vault::Session owner = w.owner_session();
  vault::Session second = w.second_parent_session();
  w.fx.clock.set_unix_seconds(1'750'000'000);
  ASSERT_TRUE(append_household_audit(w.vault(), owner, "parent.invited"));
  w.fx.clock.set_unix_seconds(1'750'000'100);
  ASSERT_TRUE(append_household_audit(w.vault(), second, "administration.updated"));
  // Both land in the owner's store, oldest first, with the acting person's id.
  EXPECT_EQ(*w.read_record(owner, "__household_audit_v1"),
            std::string(R"([{"at":1750000000,"actorId":")") + kOwner + R"(","action":"parent.invited"},)" +
                R"({"at":1750000100,"actorId":")" + kSecond + R"(","action":"administration.updated"}])");
}

TEST_F(HouseholdAudit, KeepsTheLastThousandEntries) {
  vault::Session owner = w.owner_session();
  // Written as one record instead of through a thousand appends. The append below makes 1001
  // entries, so the first is dropped and the rest move up one place: the entry with time 999 goes
  // from index 999 to 998.
  Json full = Json::array();
  for (int i = 0; i < 1000; ++i) full.push_back(Json{{"at", i}, {"actorId", kOwner}, {"action", "old"}});
  w.write_record(owner, "__household_audit_v1", full.dump());
  ASSERT_TRUE(append_household_audit(w.vault(), owner, "parent.revoked"));
  const Json after = log(owner);
  ASSERT_EQ(after.size(), 1000u);
  EXPECT_EQ(after.front()["at"], 1);  // the oldest one fell off
  EXPECT_EQ(after[998]["at"], 999);
  EXPECT_EQ(after.back()["action"], "parent.revoked");
}

TEST_F(HouseholdAudit, DamagedLogStartsOverAndChildSessionsWriteNothing) {
  vault::Session owner = w.owner_session();
  // One text is not JSON at all, the other is valid JSON but not a list. Both are replaced by a
  // new log holding just the new entry.
  for (const char* damaged : {"niet json", R"({"entries":[]})"}) {
    w.write_record(owner, "__household_audit_v1", damaged);
    ASSERT_TRUE(append_household_audit(w.vault(), owner, "administration.updated"));
    const Json after = log(owner);
    ASSERT_EQ(after.size(), 1u) << damaged;
    EXPECT_EQ(after[0]["action"], "administration.updated");
  }

  vault::Session child;
  child.scope = tessaryn::testing::summary(kChild, vault::AccountKind::child);
  child.data_key = w.fx.random.bytes(32);
  // Succeeds without writing, so callers need not check the kind of account first.
  ASSERT_TRUE(append_household_audit(w.vault(), child, "administration.updated"));
  EXPECT_FALSE(w.read_record(child, "__household_audit_v1"));
}

TEST_F(HouseholdAudit, UnserialisableActionWritesNothing) {
  vault::Session owner = w.owner_session();
  // A lone 0xFF byte is not valid UTF-8, and nlohmann's dump throws on it by default. The call
  // must turn that into an error result and leave the log unwritten.
  auto r = append_household_audit(w.vault(), owner, "\xFF");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, sentences::kActivityNotSaved);
  EXPECT_FALSE(w.read_record(owner, "__household_audit_v1"));
}

struct HouseholdOverview : ::testing::Test {
  HouseholdWorld w;
  // The overview is an optional inside a result. An absent one becomes the text "none", and an
  // error throws, so tests that expect an error call household_info themselves.
  Json info(const vault::Session& s) {
    auto r = household_info(w.vault(), s);
    if (!r) throw std::runtime_error(r.error().message);
    return r->value_or(Json("none"));
  }
};

TEST_F(HouseholdOverview, OwnerSeesItsSecondParentsAndWhetherOneMoreFits) {
  w.add_account(kOwner, "Olga", 100);
  vault::Session owner = w.owner_session();
  Json alone = info(owner);
  EXPECT_EQ(tessaryn::testing::keys_of(alone),
            (std::vector<std::string>{"ownerId", "actorId", "isOwner", "parents", "canInvite", "localOnly",
                                      "sameComputer", "activity"}));
  EXPECT_EQ(alone["ownerId"], kOwner);
  EXPECT_EQ(alone["actorId"], kOwner);
  EXPECT_EQ(alone["isOwner"], true);
  EXPECT_EQ(alone["parents"], Json::array());
  EXPECT_EQ(alone["canInvite"], true);
  EXPECT_EQ(alone["localOnly"], true);
  EXPECT_EQ(alone["sameComputer"], true);
  EXPECT_EQ(alone["activity"], Json::array());

  w.add_account(kSecond, "Sam", 200);
  w.add_link(kSecond, kOwner, w.household_wrap(w.owner_key.span()), true, 300);
  Json full = info(owner);
  EXPECT_EQ(full["parents"].dump(), std::string(R"([{"accountId":")") + kSecond +
                                        R"(","name":"Sam","active":true,"createdAt":300}])");
  // One active second parent fills the household.
  EXPECT_EQ(full["canInvite"], false);

  // A withdrawn parent stays listed and frees the place.
  w.exec("UPDATE household_links SET active=0,key_wrap=X''");
  Json withdrawn = info(owner);
  EXPECT_EQ(withdrawn["parents"][0]["active"], false);
  EXPECT_EQ(withdrawn["canInvite"], true);
}

TEST_F(HouseholdOverview, SecondParentSeesTheOwnerAndCannotInvite) {
  w.add_household();
  const Json j = info(w.second_parent_session());
  EXPECT_EQ(j["ownerId"], kOwner);
  EXPECT_EQ(j["actorId"], kSecond);
  EXPECT_EQ(j["isOwner"], false);
  EXPECT_EQ(j["canInvite"], false);
}

TEST_F(HouseholdOverview, ParentsOrderedByCreationWithoutVanishedAccountsAndActivityAsStored) {
  w.add_household();
  w.add_account(kChild, "Kim", 50);
  // The list follows the time of the link. Of the times 10, 250 and 300, the link made at 10 has
  // no account and drops out, which leaves Kim at 250 before Sam at 300.
  w.add_link(kChild, kOwner, std::vector<std::uint8_t>{}, false, 250);
  // Lets the next link be stored although no profile has its id.
  w.exec("PRAGMA foreign_keys=OFF");
  w.add_link("5a2b1e7d-8c9f-4a3d-8b6c-7d8e9f0a1b2c", kOwner, std::vector<std::uint8_t>{}, false, 10);
  vault::Session owner = w.owner_session();
  Json j = info(owner);
  ASSERT_EQ(j["parents"].size(), 2u);
  EXPECT_EQ(j["parents"][0]["accountId"], kChild);
  EXPECT_EQ(j["parents"][1]["accountId"], kSecond);

  w.write_record(owner, "__household_audit_v1", "kapot");
  EXPECT_EQ(info(owner)["activity"], Json::array());
  // Valid JSON is passed on as stored, even when it is not a list, and its key order is kept. Only
  // text that cannot be parsed becomes an empty list.
  w.write_record(owner, "__household_audit_v1", R"({"z":1,"a":2})");
  EXPECT_EQ(info(owner)["activity"].dump(), R"({"z":1,"a":2})");
}

TEST_F(HouseholdOverview, ChildSessionHasNoneAndBrokenLinksAreReported) {
  w.add_household();
  vault::Session child;
  child.scope = tessaryn::testing::summary(kChild, vault::AccountKind::child);
  EXPECT_EQ(info(child), Json("none"));

  // The new table declares no column types, so SQLite keeps the number 1 as an integer where an id
  // in text is expected. The row can be read but not used, which gives another sentence than a
  // table that is gone.
  w.exec("DROP TABLE household_links; CREATE TABLE household_links(actor_id,owner_id,key_wrap,active,created_at)");
  w.exec(std::string("INSERT INTO household_links VALUES(1,'") + kOwner + "',X'',1,0)");
  auto bad = household_info(w.vault(), w.owner_session());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, sentences::kParentsInvalid);
  w.exec("DROP TABLE household_links");
  auto missing = household_info(w.vault(), w.owner_session());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, sentences::kParentsReadFailed);
}

}  // namespace
}  // namespace tessaryn::household
