/*
 * Checks that a parent can store a birth date, that dates under eighteen or out of range are
 * refused, and that the answer shows the new age. Most tests call the update directly with a
 * session token and then read the stored record through the owner's session; the last one goes
 * through the dispatcher. The clock is fixed at 15 June 2025, which decides each age expected
 * here. The date is judged before the session, so a bad date gives the same refusal whatever the
 * token.
 */
#include "vault/age_update.h"

#include <gtest/gtest.h>

#include <future>

#include "household/sentences.h"
#include "household_fixture.h"
#include "vault/sentences.h"
#include "vault/snapshot_commands.h"

namespace tessaryn::vault {
namespace {

using namespace std::chrono;
using tessaryn::testing::HouseholdWorld;
using tessaryn::testing::kChild;
using tessaryn::testing::kOwner;
using tessaryn::testing::kSecond;
using Json = nlohmann::ordered_json;

const std::string kAdultOnly(sentences::kAdultAgeRequired);

struct AgeUpdate : ::testing::Test {
  HouseholdWorld w;
  std::string token;
  AgeUpdate() {
    // Local noon on 15 June 2025.
    w.fx.clock.set(system_clock::time_point(sys_days(year_month_day{year(2025), month(6), day(15)}) + hours(12)));
  }
  void SetUp() override {
    w.add_household();
    // The household has to exist before a session for its owner can be installed.
    token = w.install(w.owner_session());
  }
  std::string update(std::string_view birth_date, std::string_view with_token) {
    auto r = local_age_update(w.state, with_token, birth_date);
    return r ? "ok" : r.error().message;
  }
  // Reads through the owner's session for each person, which shows that a second parent's date
  // lands in the owner's store under that parent's own key.
  std::optional<std::string> stored(std::string_view person) {
    return w.read_record(w.owner_session(), "__local_age_v1/" + std::string(person));
  }
};

TEST_F(AgeUpdate, StoresTheDateAndAnswersTheSnapshotWithTheNewAge) {
  auto r = local_age_update(w.state, token, "2007-06-15");  // eighteen today
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["sessionToken"], token);
  // Comparing the whole dump fixes the order of the fields as well as their values.
  EXPECT_EQ((*r)["ageProfile"].dump(),
            R"({"birthDate":"2007-06-15","age":18,"ageBand":"young-adult","needsAge":false,"localOnly":true})");
  EXPECT_EQ(stored(kOwner), "2007-06-15");

  ASSERT_EQ(update("1980-01-02", token), "ok");  // replaced
  EXPECT_EQ(stored(kOwner), "1980-01-02");
}

TEST_F(AgeUpdate, RefusedDatesLeaveTheStoredDateAndComeBeforeTheSession) {
  ASSERT_EQ(update("1980-01-02", token), "ok");
  // Eighteen is reached on the birthday itself: 2007-06-15 passes in the test above, one day later
  // does not. A date in the future or without leading zeros counts as out of range, while 30
  // February and an empty text count as invalid.
  struct Case {
    const char* text;
    std::string expected;
  } cases[] = {
      {"2007-06-16", kAdultOnly},  // eighteen tomorrow
      {"2025-06-15", kAdultOnly},
      {"2025-06-16", std::string(household::sentences::kBirthDateOutOfRange)},
      {"1980-1-2", std::string(household::sentences::kBirthDateOutOfRange)},
      {"1980-02-30", std::string(household::sentences::kBirthDateInvalid)},
      {"", std::string(household::sentences::kBirthDateInvalid)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update(c.text, token), c.expected) << c.text;
    EXPECT_EQ(update(c.text, "stale"), c.expected) << c.text << " with a stale token";
  }
  EXPECT_EQ(stored(kOwner), "1980-01-02");
  // Only with an acceptable date does the stale token decide the answer.
  EXPECT_EQ(update("1980-01-02", "stale"), sentences::kSessionInvalid);
}

TEST_F(AgeUpdate, SecondParentWritesItsOwnDateIntoTheOwnersStore) {
  ASSERT_EQ(update("1970-07-08", token), "ok");
  const std::string second = w.install(w.second_parent_session());
  auto r = local_age_update(w.state, second, "1990-05-06");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["activeAccount"]["id"], kSecond);
  EXPECT_EQ((*r)["ageProfile"]["birthDate"], "1990-05-06");
  EXPECT_EQ(stored(kSecond), "1990-05-06");
  EXPECT_EQ(stored(kOwner), "1970-07-08");
}

TEST_F(AgeUpdate, ChildAndWithdrawnSessionsAreRefused) {
  w.add_account(kChild, "Kim", 300);
  w.mark_child(kChild, kOwner);
  // Put together by hand, so that a session with a valid token exists for an account marked as a
  // child.
  Session child;
  child.scope = w.stored_summary(kChild);
  child.token = std::string(43, 'k');
  child.data_key = w.fx.random.bytes(32);
  EXPECT_EQ(update("1990-05-06", w.install(std::move(child))), sentences::kParentOnly);

  const std::string second = w.install(w.second_parent_session());
  // Withdraws the link after the session was installed, so the update must check the household
  // access again and not rely on the open session.
  w.exec("UPDATE household_links SET active=0,key_wrap=X''");
  // Comparing rfind from position 0 with 0 tests for a prefix; the sentence after the code is left
  // free.
  EXPECT_EQ(update("1990-05-06", second).rfind("TESSARYN_HOUSEHOLD_ACCESS_CHANGED: ", 0), 0u);
  EXPECT_FALSE(stored(kSecond));
}

TEST_F(AgeUpdate, CommandTakesTheTokenAndDate) {
  dispatch::Dispatcher d(1, 1);
  d.register_state("state");
  register_snapshot_commands(d, w.state);
  // The promise is captured by reference, which holds because get() waits for the callback before
  // p goes out of scope.
  auto call = [&](nlohmann::json args) {
    std::promise<dispatch::CommandAnswer> p;
    d.dispatch_command("local_age_update", args, [&p](dispatch::CommandAnswer a) { p.set_value(std::move(a)); });
    return p.get_future().get();
  };
  auto ok = call({{"sessionToken", token}, {"birthDate", "1985-12-24"}});
  ASSERT_TRUE(ok.ok) << ok.error;
  // The birthday in December has not come yet by 15 June 2025, so 40 minus 1.
  EXPECT_EQ(ok.value["ageProfile"]["age"], 39);
  auto young = call({{"sessionToken", token}, {"birthDate", "2010-12-24"}});
  EXPECT_FALSE(young.ok);
  EXPECT_EQ(young.error, kAdultOnly);
}

}  // namespace
}  // namespace tessaryn::vault
