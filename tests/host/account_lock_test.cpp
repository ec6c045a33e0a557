/*
 * Checks how a session ends and how its credentials are replaced, always starting from one freshly
 * created account with an open session. Locking must drop the session together with the backup,
 * sandbox, pairing and review slots tied to it. A credential change issues a new token and keeps
 * the account's records readable, while a refused change leaves token, slots and codes as they
 * were. Wrong current codes in a change and wrong codes at unlock feed one lock-out counter, which
 * is why some tests lock and unlock again after a change.
 */
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "common/uuid.h"
#include "vault/account_sentences.h"
#include "vault/sentences.h"
#include "vault/lockout_store.h"
#include "vault/record_store.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::kPassword;
using tessaryn::testing::kPin;
using tessaryn::testing::message;
namespace s = account_sentences;

constexpr const char* kNewPassword = "another long secret";
constexpr const char* kNewPin = "13579135";

struct AccountLock : tessaryn::testing::AccountFixture {
  std::string id, token;
  // Shares the cancel flag with the sandbox job, so that it can still be read after the job itself
  // has been dropped from its slot.
  std::shared_ptr<std::atomic<bool>> job_cancel;

  void SetUp() override {
    auto created = create("Anna");
    ASSERT_TRUE(created) << created.error().message;
    id = (*created)["activeAccount"]["id"];
    token = (*created)["sessionToken"];
  }

  // Session-bound work of every neighbour, as if the page had started it.
  void fill_slots() {
    (**backups.slot->lock())
        .emplace(backup::BackupSelection{"t", token, SecureBytes(std::string_view("backup")), {}, false});
    ais_sandbox::SandboxJob job;
    job.owner = token;
    // Has to be copied before the job is moved into the slot on the next line.
    job_cancel = job.cancel;
    (**sandbox.slot.lock()).emplace(std::move(job));
    (**sync.pairing.lock()).emplace(device_sync::PairingSession{id, "pk", "ch", {}, {}, 0, {}});
    (**sync.review.lock()).emplace(device_sync::SyncReview{id, "r", "h", "c", 1, false});
  }
  // This and the three helpers below hold the slot's lock for one expression only, so they can be
  // combined with && without holding two locks at once.
  bool has_backup() { return (**backups.slot->lock()).has_value(); }
  bool has_job() { return (**sandbox.slot.lock()).has_value(); }
  bool has_pairing() { return (**sync.pairing.lock()).has_value(); }
  bool has_review() { return (**sync.review.lock()).has_value(); }
};

TEST_F(AccountLock, EndsTheSessionAndClearsEveryNeighboursSlot) {
  fill_slots();
  auto snapshot = lock(token);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_TRUE((*snapshot)["sessionToken"].is_null());
  EXPECT_TRUE((*snapshot)["activeAccount"].is_null());
  EXPECT_EQ((*snapshot)["accounts"].size(), 1u);
  EXPECT_FALSE(session_open());
  EXPECT_FALSE(has_backup());
  EXPECT_FALSE(has_job());
  EXPECT_TRUE(job_cancel->load()) << "a dropped sandbox job is cancelled";
  EXPECT_FALSE(has_pairing());
  EXPECT_FALSE(has_review());
  // The second lock with the same token finds no session.
  EXPECT_EQ(message(lock(token)), std::string(s::kSessionChanged));
}

// A refused lock must have no side effects: the slots are filled first so that a partial clean-up
// would show.
TEST_F(AccountLock, AWrongTokenLeavesSessionAndSlotsAlone) {
  fill_slots();
  std::string other = token;
  // Picks a letter that surely differs from the first one, so the token keeps its length and is
  // wrong in one place. The list below adds a token cut to 42 characters, one with an extra
  // character and an empty one.
  other[0] = other[0] == 'A' ? 'B' : 'A';
  for (const std::string& t : {other, token.substr(0, 42), token + "A", std::string()})
    EXPECT_EQ(message(lock(t)), std::string(s::kSessionChanged)) << t;
  EXPECT_TRUE(session_open());
  EXPECT_TRUE(has_backup() && has_job() && has_pairing() && has_review());
}

// Two of the four slots are marked broken. The lock must still succeed and go on to clear the
// remaining two, which are the ones checked.
TEST_F(AccountLock, AnUnusableSlotIsSkipped) {
  fill_slots();
  sync.pairing.lock()->mark_broken();
  backups.slot->lock()->mark_broken();
  ASSERT_TRUE(lock(token));
  EXPECT_FALSE(has_review());
  EXPECT_FALSE(has_job());
}

// Adds nothing to the fixture; it gives the credential tests a suite name of their own.
struct AccountCredentials : AccountLock {};

// The record is written before the change and read twice after it: from the answer of the change,
// and after a lock and an unlock with the new PIN. It would be unreadable if the change replaced
// the key instead of wrapping the same one again.
TEST_F(AccountCredentials, RewrapsTheSameKeySoOldRecordsStillOpen) {
  {
    auto v = state.vault.lock();
    ASSERT_TRUE(write_profile_record(**v, *(*v)->session, "zantorilek.public.proef.v1", R"({"before":1})"));
  }
  fill_slots();
  auto snapshot = change(token, kPin, "pin", kNewPassword, kNewPin);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  const std::string fresh = (*snapshot)["sessionToken"];
  EXPECT_NE(fresh, token);
  EXPECT_EQ(fresh.size(), 43u);
  EXPECT_EQ((*snapshot)["entries"]["zantorilek.public.proef.v1"], R"({"before":1})");
  // Backup selection and sandbox job belonged to the old token; synchronisation is left alone.
  EXPECT_FALSE(has_backup());
  EXPECT_FALSE(has_job());
  EXPECT_TRUE(has_pairing() && has_review());

  EXPECT_EQ(message(lock(token)), std::string(s::kSessionChanged)) << "the old token is gone";
  ASSERT_TRUE(lock(fresh));
  // These two wrong attempts stay below the five that lock the account, so the new PIN is still
  // accepted afterwards.
  EXPECT_EQ(message(unlock(id, kPassword, "password")), std::string(s::kWrongCredential));
  EXPECT_EQ(message(unlock(id, kPin, "pin")), std::string(s::kWrongCredential));
  auto reopened = unlock(id, kNewPin, "pin");
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ((*reopened)["entries"]["zantorilek.public.proef.v1"], R"({"before":1})");
  ASSERT_TRUE(lock((*reopened)["sessionToken"]));
  EXPECT_TRUE(unlock(id, kNewPassword, "password"));
}

TEST_F(AccountCredentials, AWrongCurrentCredentialCountsLikeAWrongUnlock) {
  // Four wrong PINs get the ordinary sentence and the fifth locks. The sixth attempt has the right
  // PIN and is still refused, so the lock-out is checked before the credential.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(message(change(token, "111111", "pin", kNewPassword, kNewPin)), std::string(s::kWrongCredential));
  EXPECT_EQ(message(change(token, "111111", "pin", kNewPassword, kNewPin)), std::string(s::kLockedNow));
  EXPECT_EQ(message(change(token, kPin, "pin", kNewPassword, kNewPin)),
            "Te veel onjuiste pogingen. Probeer het over 60 seconden opnieuw.");
  EXPECT_TRUE(session_open());
  EXPECT_EQ(vault().session->token, token);
  ASSERT_TRUE(lock(token));
  // The lock-out belongs to the account and not to the session, so locking and unlocking does not
  // get round it.
  EXPECT_EQ(message(unlock(id, kPin, "pin")), "Te veel onjuiste pogingen. Probeer het over 60 seconden opnieuw.");
}

// Each case passes the checks before its own and fails later ones too. The "new password" case,
// for example, also has a bad new PIN and a stale token, yet must answer with the password rule.
TEST_F(AccountCredentials, RefusesInTheOrderOfItsChecks) {
  struct Case {
    const char* what;
    std::string token, current, method, password, pin, expected;
  };
  const std::string stale = std::string(43, 'A');
  const std::vector<Case> cases = {
      {"method", stale, kPin, "PIN", "x", "y", std::string(s::kCheckCurrentLogin)},
      {"empty current", stale, "", "pin", "x", "y", std::string(s::kCheckCurrentLogin)},
      {"new password", stale, kPin, "pin", "short", "y", std::string(s::kPasswordRule)},
      {"new pin", stale, kPin, "pin", kNewPassword, "12", std::string(s::kPinRule)},
      {"session", stale, kPin, "pin", kNewPassword, kNewPin, std::string(sentences::kSessionInvalid)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message(change(c.token, c.current, c.method, c.password, c.pin)), c.expected) << c.what;
  // The total includes creating the account in `SetUp`, so none of these refusals gets as far as
  // deriving a key. The attempt count below stays 0 for the same reason: no credential was tried.
  EXPECT_EQ(kdf.calls.load(), 2);
  auto f = parse_failures(plain_column(id, "failures"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->attempts, 0u);
}

TEST_F(AccountCredentials, AChildSessionCannotChangeHere) {
  {
    // Changes the kind in the open session only. Token and PIN are right, so the refusal can only
    // come from the kind of account.
    auto v = state.vault.lock();
    (*v)->session->scope.kind = AccountKind::child;
  }
  EXPECT_EQ(message(change(token, kPin, "pin", kNewPassword, kNewPin)), std::string(sentences::kParentOnly));
}

// The trigger aborts the write of the new password wrap. Token and slots may be replaced only once
// the wraps are stored; otherwise the page would lose its session over a change that never
// happened.
TEST_F(AccountCredentials, NewWrapsThatCannotBeStoredKeepTheOldCodes) {
  ASSERT_TRUE(vault().connection
                  .exec("CREATE TRIGGER keep_wraps BEFORE UPDATE OF password_wrap ON profiles "
                        "BEGIN SELECT RAISE(ABORT,'no'); END;")
                  .ok());
  fill_slots();
  EXPECT_EQ(message(change(token, kPin, "pin", kNewPassword, kNewPin)), std::string(s::kNewWrapsNotStored));
  EXPECT_EQ(vault().session->token, token);
  EXPECT_TRUE(has_backup() && has_job()) << "nothing changed, nothing dropped";
  ASSERT_TRUE(lock(token));
  EXPECT_TRUE(unlock(id, kPin, "pin"));
}

}  // namespace
}  // namespace tessaryn::vault
