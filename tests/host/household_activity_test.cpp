// The household overview command and the activity log as the commands and the account store fill it.
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "dispatch/dispatch_command.h"
#include "household/household.h"
#include "household/household_commands.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/sentences.h"
#include "account_test_support.h"

namespace tessaryn::testing {
namespace {

// Key order is part of what the tests compare. An ordered_json walks its members in the order they
// were inserted, whereas a plain nlohmann::json would give them sorted by name.
template <class J>
std::vector<std::string> keys_of(const J& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

using json = nlohmann::json;

// Every test starts with one adult account, "Olga", created and signed in. The helpers work on
// whatever account token belongs to, so a test that signs in as someone else must store the new
// token before it calls save() or info().
struct HouseholdActivity : AccountFixture {
  household::FamilyServices services{state, lifecycle, kdf, fx.clock};
  std::string token;
  std::string owner_id;
  std::optional<std::string> ledger;

  void SetUp() override {
    auto created = create("Olga");
    ASSERT_TRUE(created) << created.error().message;
    token = (*created)["sessionToken"].get<std::string>();
    owner_id = (*created)["activeAccount"]["id"].get<std::string>();
  }
  // Sends the text of the last successful save as the expected value, or null before the first
  // one. ledger moves on only after success, so a refused save leaves the next call's expectation
  // as it was.
  Result<nlohmann::ordered_json> save(const std::string& text) {
    json payload = {{"key", std::string(vault::kLedgerKey)}, {"value", text},
                    {"expected", ledger ? json(*ledger) : json(nullptr)}, {"sessionToken", token}};
    auto r = vault::desktop_store(state, lifecycle, payload);
    if (r) ledger = text;
    return r;
  }
  // Uses EXPECT because an ASSERT macro cannot be used in a function that returns a value. On
  // failure the caller gets a null JSON value.
  nlohmann::ordered_json info() {
    auto r = household::household_info_command(state, token);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : nlohmann::ordered_json();
  }
};

const std::string kLedgerText = R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":[]})";

TEST_F(HouseholdActivity, OverviewOfTheOwnerWithItsLog) {
  // Five seconds past the start time, so the logged time can be told from the moment the account
  // was made.
  fx.clock.set_unix_seconds(kNow + 5);
  ASSERT_TRUE(save(kLedgerText));
  const auto o = info();
  EXPECT_EQ(keys_of(o), (std::vector<std::string>{"ownerId", "actorId", "isOwner", "parents", "canInvite", "localOnly",
                                                  "sameComputer", "activity"}));
  EXPECT_EQ(o["ownerId"], owner_id);
  EXPECT_EQ(o["actorId"], owner_id);
  EXPECT_EQ(o["isOwner"], true);
  EXPECT_EQ(o["canInvite"], true);
  // Comparing the dumped text pins the field order and also shows that creating the account left
  // no entry of its own.
  EXPECT_EQ(o["activity"].dump(),
            R"([{"at":)" + std::to_string(kNow + 5) + R"(,"actorId":")" + owner_id + R"(","action":"administration.updated"}])");
}

TEST_F(HouseholdActivity, SecondParentsSavesAreLoggedUnderTheirOwnId) {
  auto invited = household::household_parent_create(
      services, token, {"Sam", vault::SecretText("tweede ouder pw"), vault::SecretText("975310"), "1985-01-01"});
  ASSERT_TRUE(invited) << invited.error().message;
  const std::string sam = (*invited)["parents"][0]["accountId"];
  ASSERT_TRUE(lock(token));
  auto opened = unlock(sam, "975310", "pin");
  ASSERT_TRUE(opened);
  // From here save() and info() act for Sam. No ledger was saved before this point, so the first
  // save under the new token still expects null.
  token = (*opened)["sessionToken"];
  ASSERT_TRUE(save(kLedgerText));
  const auto o = info();
  EXPECT_EQ(o["isOwner"], false);
  EXPECT_EQ(o["canInvite"], false);
  EXPECT_EQ(o["ownerId"], owner_id);
  EXPECT_EQ(o["actorId"], sam);
  // The owner's invitation and Sam's save stand in one log, oldest first, each under the id of the
  // person who acted.
  ASSERT_EQ(o["activity"].size(), 2u);
  EXPECT_EQ(o["activity"][0]["actorId"], owner_id);
  EXPECT_EQ(o["activity"][0]["action"], "parent.invited");
  EXPECT_EQ(o["activity"][1]["actorId"], sam);
  EXPECT_EQ(o["activity"][1]["action"], "administration.updated");

  // A second parent whose account row is gone drops out of the owner's list.
  ASSERT_TRUE(lock(token));
  auto owner = unlock(owner_id, kPassword, "password");
  ASSERT_TRUE(owner);
  token = (*owner)["sessionToken"];
  // With foreign keys enforced, SQLite could refuse the delete or take the link row along. The
  // test needs a link that outlives its account.
  ASSERT_TRUE(vault().connection.exec("PRAGMA foreign_keys=OFF").ok());
  ASSERT_TRUE(vault().connection.exec(("DELETE FROM profiles WHERE id='" + sam + "'").c_str()).ok());
  EXPECT_EQ(info()["parents"], nlohmann::ordered_json::array());
}

TEST_F(HouseholdActivity, TheLogKeepsItsLastThousandEntriesAndSurvivesDamage) {
  const vault::Session& s = *vault().session;
  // Text that is not JSON reads as an empty log, and the next save starts a new log with one entry
  // instead of failing.
  ASSERT_TRUE(vault::write_profile_record(vault(), s, "__household_audit_v1", "geen json"));
  EXPECT_EQ(info()["activity"], nlohmann::ordered_json::array());
  ASSERT_TRUE(save(kLedgerText));
  EXPECT_EQ(info()["activity"].size(), 1u);

  // Entries 0 to 999 fill the log. The save below makes 1001, so entry 0 is dropped, entry 1 comes
  // first and the new one lands at index 999.
  json full = json::array();
  for (int i = 0; i < 1000; ++i) full.push_back({{"at", i}, {"actorId", owner_id}, {"action", "administration.updated"}});
  ASSERT_TRUE(vault::write_profile_record(vault(), *vault().session, "__household_audit_v1", full.dump()));
  // The trailing blank makes a different text that is still valid JSON.
  ASSERT_TRUE(save(kLedgerText + " "));
  const auto activity = info()["activity"];
  ASSERT_EQ(activity.size(), 1000u);
  EXPECT_EQ(activity[0]["at"], 1) << "the oldest entry fell off";
  EXPECT_EQ(activity[999]["at"], kNow);
}

TEST_F(HouseholdActivity, ChildAndStaleSessionsGetNoOverview) {
  EXPECT_EQ(household::household_info_command(state, std::string(43, 'x')).error().message,
            vault::sentences::kSessionInvalid);
  // Built by hand, since the fixture has no child account. The log call and the count come before
  // the session is moved into the vault, because child is empty afterwards.
  vault::Session child;
  child.scope.id = "00000000-0000-4000-8000-0000000000c1";
  child.scope.kind = vault::AccountKind::child;
  child.token = std::string(43, 'k');
  child.data_key = fx.random.bytes(32);
  // A child's session writes nothing to any log.
  EXPECT_TRUE(household::append_household_audit(vault(), child, "administration.updated"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_records WHERE key='__household_audit_v1'"), 0);
  vault().session.emplace(std::move(child));
  // The token now matches the open session, so the refusal is about the kind of account and not
  // about the session.
  EXPECT_EQ(household::household_info_command(state, std::string(43, 'k')).error().message, vault::sentences::kParentOnly);
}

TEST_F(HouseholdActivity, TheNineCommandsAnswerThroughTheDispatcher) {
  dispatch::Dispatcher d(1, 1);
  for (const char* key : {"app", "state"}) d.register_state(key);
  household::register_household_commands(d, services);
  // Turns the dispatcher's callback into a blocking call. The promise is captured by reference,
  // which holds because get() waits for the answer before the promise leaves scope.
  const auto call = [&](const std::string& name, json args) {
    std::promise<dispatch::CommandAnswer> answer;
    d.dispatch_command(name, args, [&answer](dispatch::CommandAnswer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
  };
  const auto overview = call("household_info", {{"sessionToken", token}});
  ASSERT_TRUE(overview.ok) << overview.error;
  EXPECT_EQ(overview.value["ownerId"], owner_id);
  EXPECT_EQ(call("child_accounts_list", {{"sessionToken", token}}).value.dump(), R"({"accounts":[],"localOnly":true})");
  EXPECT_EQ(call("child_profile", {{"sessionToken", token}}).error, "Open eerst een eigen kinderaccount.");
  // One payload carries the arguments of all six commands below, so the expected answer is the
  // session refusal and not a complaint about a missing argument.
  const json stale = {{"sessionToken", std::string(43, 'x')}, {"memberId", "kim"}, {"childId", "c"}, {"accountId", "a"},
                      {"password", "kinderwachtwoord1"}, {"pin", "135790"}, {"name", "Sam"}, {"birthDate", "1985-01-01"},
                      {"journal", json::object()}};
  for (const char* name : {"child_account_create", "child_account_reset", "child_account_remove", "child_journal_update",
                           "household_parent_create", "household_parent_revoke"})
    EXPECT_EQ(call(name, stale).error, vault::sentences::kSessionInvalid) << name;
}

}  // namespace
}  // namespace tessaryn::testing
