/*
 * Checks the JSON snapshot the desktop program gets at start, for a locked store, an owner, a
 * second parent and a child. A test fills the store through HouseholdWorld, installs a session if
 * it needs one, and then calls bootstrap_snapshot_refresh, which reads the accounts and whatever
 * that session may see. Records are written before the session is installed, and the vault in the
 * shared state holds at most that one session. The refresh can also end a session whose household
 * access was withdrawn. The command tests take the same path through a dispatcher and wait for its
 * answer.
 */
#include "vault/bootstrap_snapshot.h"

#include <gtest/gtest.h>

#include <future>

#include "common/base64.h"
#include "household_fixture.h"
#include "vault/sentences.h"
#include "vault/snapshot_commands.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::HouseholdWorld;
using tessaryn::testing::kChild;
using tessaryn::testing::kOwner;
using tessaryn::testing::kSecond;
using tessaryn::testing::keys_of;
using Json = nlohmann::ordered_json;

// Compared as an ordered list, so a missing, extra or moved field fails the test. The same eight
// fields are expected with and without a session; what does not apply is null or empty, not left
// out.
const std::vector<std::string> kSnapshotFields{"accounts", "activeAccount", "sessionToken", "entries",
                                               "dataDirectory", "child", "household", "ageProfile"};

struct Bootstrap : ::testing::Test {
  HouseholdWorld w;
  // Throws on an error, which fails the running test with the error's sentence. Tests that expect
  // an error call bootstrap_snapshot_refresh themselves.
  Json snapshot() {
    auto r = bootstrap_snapshot_refresh(w.state);
    if (!r) throw std::runtime_error(r.error().message);
    return *r;
  }
  std::vector<std::string> ids(const Json& s) {
    std::vector<std::string> out;
    for (const auto& a : s["accounts"]) out.push_back(a["id"]);
    return out;
  }
};

TEST_F(Bootstrap, LockedSnapshotWithoutAccounts) {
  const Json s = snapshot();
  EXPECT_EQ(keys_of(s), kSnapshotFields);
  EXPECT_EQ(s["accounts"], Json::array());
  EXPECT_EQ(s["entries"], Json::object());
  EXPECT_EQ(s["dataDirectory"], (w.fx.dir.path() / "data").string());
  for (const char* k : {"activeAccount", "sessionToken", "child", "household", "ageProfile"}) EXPECT_TRUE(s[k].is_null()) << k;
}

TEST_F(Bootstrap, AccountsInCreationOrderThenByIdWithTheirKind) {
  // Inserted in neither expected order. Creation time puts the two accounts of 100 before Sam's
  // 200, and the tie between Olga and Kim is settled by id.
  w.add_account(kSecond, "Sam", 200);
  w.add_account(kChild, "Kim", 100);
  w.add_account(kOwner, "Olga", 100);
  w.mark_child(kChild, kOwner);
  const Json s = snapshot();
  EXPECT_EQ(ids(s), (std::vector<std::string>{kOwner, kChild, kSecond}));
  // Comparing the dumped text also fixes the order of the fields and that a missing picture is
  // written as null.
  EXPECT_EQ(s["accounts"][0].dump(),
            std::string(R"({"id":")") + kOwner + R"(","name":"Olga","createdAt":100,"avatar":null,"kind":"adult"})");
  EXPECT_EQ(s["accounts"][1]["kind"], "child");
}

TEST_F(Bootstrap, UnreadableNamesAndPicturesNeverFailTheListing) {
  // The eight signature bytes followed by 1, 2, 3 are no decodable image. The picture is still
  // expected back, so the signature alone decides whether it is shown.
  const std::vector<std::uint8_t> png{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 1, 2, 3};
  std::vector<std::uint8_t> gif{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0};
  w.add_account("00000000-0000-4000-8000-000000000001", "Olga", 1, w.protect(png));
  w.add_account("00000000-0000-4000-8000-000000000002", "raw bytes", 2, std::vector<std::uint8_t>{1, 2}, false);
  // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 cannot continue one.
  w.add_account("00000000-0000-4000-8000-000000000003", "\xC3\x28", 3, w.protect(gif));
  // An empty name is readable, so it stays empty and does not get the replacement text. The
  // picture stops one byte short of the eight-byte signature.
  w.add_account("00000000-0000-4000-8000-000000000004", "", 4, w.protect(std::vector<std::uint8_t>(png.begin(), png.begin() + 7)));
  const Json a = snapshot()["accounts"];
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0]["name"], "Olga");
  EXPECT_EQ(a[0]["avatar"], "data:image/png;base64," + common::base64_encode(png));
  EXPECT_EQ(a[1]["name"], "Naam niet beschikbaar");  // not protected for this user
  EXPECT_TRUE(a[1]["avatar"].is_null());
  EXPECT_EQ(a[2]["name"], "Naam niet beschikbaar");  // not UTF-8
  EXPECT_TRUE(a[2]["avatar"].is_null());               // not a PNG
  EXPECT_EQ(a[3]["name"], "");
  EXPECT_TRUE(a[3]["avatar"].is_null());  // shorter than the signature
}

TEST_F(Bootstrap, RowsOfTheWrongShapeFailTheListing) {
  w.add_account(kOwner, "Olga", 100);
  // Text where a number is expected. Unlike an unreadable name or picture, one such row fails the
  // whole listing.
  w.exec("UPDATE profiles SET created_at='gisteren'");
  auto bad = bootstrap_snapshot_refresh(w.state);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, sentences::kAccountsInvalid);
  // The bad row is still there, but without this table the query itself fails, so the loading
  // error is reported before any row is judged.
  w.exec("DROP TABLE child_profiles");
  auto missing = bootstrap_snapshot_refresh(w.state);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, sentences::kAccountsLoadFailed);
}

TEST_F(Bootstrap, ParentSnapshotCarriesItsEntriesHouseholdAndAgeProfile) {
  w.add_account(kOwner, "Olga", 100);
  w.add_account(kSecond, "Sam", 200);
  // This session only writes the records; another one from owner_session is installed below. The
  // snapshot can read the records only because both sessions open the same data.
  Session owner = w.owner_session();
  // Written in another order than the snapshot reads them; the ledger key itself is absent.
  w.write_record(owner, "tessaryn.onboarding.draft.v1", R"({"step":2})");
  w.write_record(owner, "zantorilek.public.proef.appearance.v1", "{\"theme\":\"donker\"}");
  w.write_record(owner, "zantorilek.public.proef.v1.backup", "oud");
  // The key ends in the account's id. The record feeds ageProfile and does not appear among the
  // entries.
  w.write_record(owner, "__local_age_v1/" + std::string(kOwner), "1980-03-04");
  w.write_record(owner, "something.else", "niet getoond");
  const std::string token = w.install(w.owner_session());

  const Json s = snapshot();
  EXPECT_EQ(keys_of(s), kSnapshotFields);
  EXPECT_EQ(ids(s), (std::vector<std::string>{kOwner, kSecond}));
  EXPECT_EQ(s["activeAccount"]["id"], kOwner);
  EXPECT_EQ(s["sessionToken"], token);
  // The entries come in a fixed order, here the reverse of the order in which they were written.
  // The key that is not on the snapshot's list, "something.else", is left out.
  EXPECT_EQ(keys_of(s["entries"]), (std::vector<std::string>{"zantorilek.public.proef.v1.backup",
                                                             "zantorilek.public.proef.appearance.v1",
                                                             "tessaryn.onboarding.draft.v1"}));
  EXPECT_EQ(s["entries"]["zantorilek.public.proef.appearance.v1"], "{\"theme\":\"donker\"}");
  EXPECT_EQ(s["dataDirectory"], (w.fx.dir.path() / "data").string());
  EXPECT_TRUE(s["child"].is_null());
  EXPECT_EQ(s["household"]["ownerId"], kOwner);
  EXPECT_EQ(s["household"]["isOwner"], true);
  EXPECT_EQ(s["ageProfile"]["birthDate"], "1980-03-04");
  EXPECT_EQ(s["ageProfile"]["ageBand"], "young-adult");
}

TEST_F(Bootstrap, SecondParentIsTheActiveAccountOverTheOwnersEntries) {
  w.add_household();
  Session owner = w.owner_session();
  w.write_record(owner, "zantorilek.public.proef.v1", R"({"version":1})");
  // Both parents get a birth date, and the two differ, so a lookup by the owner's id instead of
  // the active account's would show up as 1970-01-01.
  w.write_record(owner, "__local_age_v1/" + std::string(kOwner), "1970-01-01");
  w.write_record(owner, "__local_age_v1/" + std::string(kSecond), "1990-05-06");
  w.install(w.second_parent_session());

  const Json s = snapshot();
  EXPECT_EQ(s["activeAccount"]["id"], kSecond);
  EXPECT_EQ(s["activeAccount"]["name"], "Sam");
  EXPECT_EQ(s["entries"]["zantorilek.public.proef.v1"], R"({"version":1})");
  EXPECT_EQ(s["ageProfile"]["birthDate"], "1990-05-06");
  EXPECT_EQ(s["household"]["actorId"], kSecond);
  EXPECT_EQ(s["household"]["isOwner"], false);
}

TEST_F(Bootstrap, ChildSeesOnlyItself) {
  w.add_account(kOwner, "Olga", 100);
  w.add_account(kChild, "Kim", 200);
  w.mark_child(kChild, kOwner);
  Session child;
  child.scope = w.stored_summary(kChild);
  child.token = std::string(43, 'k');
  child.data_key = w.fx.random.bytes(32);
  // The parent side writes the projection when it makes the account.
  w.write_record(child, "__child_projection_v1", R"({"enabled":true,"name":"Kim"})");
  w.install(std::move(child));

  const Json s = snapshot();
  EXPECT_EQ(keys_of(s), kSnapshotFields);
  EXPECT_EQ(s["child"]["profile"]["name"], "Kim");
  EXPECT_EQ(ids(s), (std::vector<std::string>{kChild}));
  EXPECT_EQ(s["activeAccount"]["kind"], "child");
  EXPECT_EQ(s["sessionToken"], std::string(43, 'k'));
  // The projection record exists but is not passed on as an entry; it is visible only through the
  // child field. The data directory is an empty string here, not null.
  EXPECT_EQ(s["entries"], Json::object());
  EXPECT_EQ(s["dataDirectory"], "");
  EXPECT_TRUE(s["household"].is_null());
  EXPECT_TRUE(s["ageProfile"].is_null());
}

TEST_F(Bootstrap, RefreshEndsASecondParentsSessionOnceItsAccessIsWithdrawn) {
  w.add_household();
  const std::string token = w.install(w.second_parent_session());
  EXPECT_EQ(snapshot()["sessionToken"], token);  // still active: the session stays

  // Withdrawn access is a link that is inactive and has lost its wrapped key. The installed
  // session is untouched by this and learns of it only at its next check.
  w.exec("UPDATE household_links SET active=0,key_wrap=X''");
  // A guarded command reports the marker and leaves the session open...
  auto direct = bootstrap_snapshot(w.state, w.vault());
  ASSERT_FALSE(direct);
  // Searching backwards from position 0 can match only at the start, so this tests for the prefix
  // and leaves the sentence after it free.
  EXPECT_EQ(direct.error().message.rfind("TESSARYN_HOUSEHOLD_ACCESS_CHANGED: ", 0), 0u);
  EXPECT_TRUE(w.vault().session);
  // ...the refresh ends it and answers the locked snapshot.
  const Json s = snapshot();
  EXPECT_TRUE(s["sessionToken"].is_null());
  EXPECT_TRUE(s["activeAccount"].is_null());
  EXPECT_EQ(ids(s), (std::vector<std::string>{kOwner, kSecond}));
  EXPECT_FALSE(w.vault().session);
}

TEST_F(Bootstrap, OwnersSessionSurvivesTheRefreshAndABrokenLockIsReported) {
  w.add_household();
  // The link governs the second parent's access. The owner does not depend on it, so the session
  // must stay.
  w.exec("UPDATE household_links SET active=0");
  const std::string token = w.install(w.owner_session());
  EXPECT_EQ(snapshot()["sessionToken"], token);

  try {
    // The exception unwinds through the held lock, which marks the state as broken. The catch is
    // empty because only that effect matters: the next refresh must report an error instead of
    // using state that may be half changed.
    auto lock = lock_desktop_state(w.state);
    throw std::runtime_error("fails while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto r = bootstrap_snapshot_refresh(w.state);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, sentences::kStorageUnavailable);
}

TEST_F(Bootstrap, CommandAnswersTheSnapshot) {
  w.add_account(kOwner, "Olga", 100);
  dispatch::Dispatcher d(1, 1);
  d.register_state("state");
  register_snapshot_commands(d, w.state);
  std::promise<dispatch::CommandAnswer> p;
  d.dispatch_command("desktop_bootstrap", nlohmann::json::object(),
                     [&p](dispatch::CommandAnswer a) { p.set_value(std::move(a)); });
  // Blocks until the callback has delivered the answer. The callback holds the promise by
  // reference, so the promise must not go out of scope before that.
  const auto a = p.get_future().get();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(keys_of(a.value), kSnapshotFields);
  EXPECT_EQ(a.value["accounts"][0]["name"], "Olga");
}

}  // namespace
}  // namespace tessaryn::vault

namespace tessaryn::vault {
namespace {

TEST_F(Bootstrap, CommandClearsTheSessionsWorkOnlyWhenTheRefreshEndedIt) {
  w.add_household();
  w.install(w.second_parent_session());
  int cleared = 0;
  dispatch::Dispatcher d(1, 1);
  d.register_state("state");
  // The extra argument is run when the refresh has ended a session. The counts below are read
  // right after the answer, so it must have run before the answer is given.
  register_snapshot_commands(d, w.state, [&cleared] { ++cleared; });
  // Each call makes its own promise, because a promise can be fulfilled only once.
  auto call = [&d] {
    std::promise<dispatch::CommandAnswer> p;
    d.dispatch_command("desktop_bootstrap", nlohmann::json::object(),
                       [&p](dispatch::CommandAnswer a) { p.set_value(std::move(a)); });
    return p.get_future().get();
  };
  ASSERT_TRUE(call().ok);
  EXPECT_EQ(cleared, 0) << "a session that stands keeps its work";
  w.exec("UPDATE household_links SET active=0,key_wrap=X''");
  ASSERT_TRUE(call().ok);
  EXPECT_EQ(cleared, 1);
  // The session already ended in the previous call, so this refresh finds none to end and the
  // count stays at 1.
  ASSERT_TRUE(call().ok);
  EXPECT_EQ(cleared, 1) << "nothing more to clear once locked";
}

}  // namespace
}  // namespace tessaryn::vault
