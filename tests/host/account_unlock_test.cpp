/*
 * Checks how unlocking an account counts wrong credentials, locks the account for a growing time
 * and refuses damaged or unwritable records. The first two tests call the lock-out rule and the
 * record parsers directly; the others start from a freshly created, locked account and go through
 * the unlock command. Time moves only when a test sets the clock, so the seconds left can be
 * compared exactly. The failure count is read back from the stored row instead of from the
 * command's answer.
 */
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "vault/account_sentences.h"
#include "vault/lockout_store.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::kNow;
using tessaryn::testing::kPassword;
using tessaryn::testing::kPin;
using tessaryn::testing::message;
namespace s = account_sentences;

const std::string kWrong(s::kWrongCredential);
const std::string kLockedNow(s::kLockedNow);
std::string locked_for(std::uint64_t seconds) {
  return "Te veel onjuiste pogingen. Probeer het over " + std::to_string(seconds) + " seconden opnieuw.";
}

struct AccountUnlock : tessaryn::testing::AccountFixture {
  std::string id;
  // The creation derives two keys, one for each credential, so kdf.calls stands at 2 when a test
  // body begins.
  void SetUp() override { id = make_locked_account("Anna"); }
  Failures failures() {
    auto f = parse_failures(plain_column(id, "failures"));
    EXPECT_TRUE(f);
    // A record that cannot be parsed fails the test and then reads as zero failures, so the caller
    // can go on.
    return f.value_or(Failures{});
  }
  void at(std::int64_t t) { fx.clock.set_unix_seconds(t); }
};

// The fifth failure locks for 60 seconds and each later one doubles that: the tenth gives 1920,
// and the eleventh would give 3840 but is cut to 3600. The counter stops at 4294967295 instead of
// wrapping to zero, which would lift the lock-out.
TEST(AccountLockoutRule, DelaysGrowFromTheFifthFailureAndStopAtAnHour) {
  struct Case {
    std::uint32_t attempts_before;
    std::uint32_t attempts_after;
    std::uint64_t lock_seconds;  // 0: no new lock
  };
  const std::vector<Case> cases = {
      {0, 1, 0},     {3, 4, 0},      {4, 5, 60},     {5, 6, 120},    {6, 7, 240},
      {7, 8, 480},   {8, 9, 960},    {9, 10, 1920},  {10, 11, 3600}, {12, 13, 3600},
      {4'294'967'294u, 4'294'967'295u, 3600}, {4'294'967'295u, 4'294'967'295u, 3600},
  };
  for (const auto& c : cases) {
    // The earlier locked_until of 7 is a marker. Below five failures it must come back untouched;
    // from five on it becomes 1000 plus the delay, for example 1120 when the count goes from 5 to
    // 6.
    const Failures after = after_failed_attempt(Failures{c.attempts_before, 7}, 1000);
    EXPECT_EQ(after.attempts, c.attempts_after) << c.attempts_before;
    EXPECT_EQ(after.locked_until, c.lock_seconds ? 1000 + c.lock_seconds : 7u) << c.attempts_before;
  }
}

// Unknown keys are ignored, but a repeated key, a missing one or a number that is not a plain
// unsigned integer makes the record unreadable. So 3.0 and 1e1 are refused although their values
// are whole. attempts has to fit 32 bits, while locked_until may use all 64.
TEST(AccountFailuresRecord, ReadsOnlyWellFormedRecords) {
  struct Case {
    const char* json;
    bool readable;
  };
  const std::vector<Case> cases = {
      {R"({"attempts":3,"locked_until":120})", true},
      {R"({"locked_until":120,"attempts":3,"note":"x"})", true},
      {R"({"attempts":3})", false},
      {R"({"attempts":3,"locked_until":120,"attempts":0})", false},
      {R"({"attempts":3.0,"locked_until":120})", false},
      {R"({"attempts":1e1,"locked_until":120})", false},
      {R"({"attempts":-1,"locked_until":120})", false},
      {R"({"attempts":4294967296,"locked_until":0})", false},
      {R"({"attempts":4294967295,"locked_until":18446744073709551615})", true},
      {R"({"attempts":"3","locked_until":0})", false},
      {R"([3,0])", false},
      {R"({"attempts":3,"locked_until":0)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_failures(c.json).has_value(), c.readable) << c.json;
  // The largest values must come out digit for digit, without a detour through floating point.
  EXPECT_EQ(serialize_failures({4'294'967'295u, 18'446'744'073'709'551'615ull}),
            R"({"attempts":4294967295,"locked_until":18446744073709551615})");
  EXPECT_FALSE(parse_wrapped_key(R"({"salt":"a","wrapped":"b","salt":"c"})"));
  EXPECT_TRUE(parse_wrapped_key(R"({"wrapped":"b","salt":"a","v":1})"));
}

TEST_F(AccountUnlock, OpensWithEitherCredentialAndAnswersTheSnapshot) {
  for (const auto& [credential, method] : {std::pair{kPassword, "password"}, std::pair{kPin, "pin"}}) {
    auto snapshot = unlock(id, credential, method);
    ASSERT_TRUE(snapshot) << snapshot.error().message;
    EXPECT_EQ((*snapshot)["activeAccount"]["id"], id);
    EXPECT_EQ((*snapshot)["sessionToken"], vault().session->token);
    // An open session blocks a second unlock even of the same account with the right credential,
    // which is why the loop locks again before it tries the PIN.
    EXPECT_EQ(message(unlock(id, credential, method)), std::string(s::kLockCurrentFirst));
    ASSERT_TRUE(lock((*snapshot)["sessionToken"]));
  }
}

TEST_F(AccountUnlock, FourWrongThenTheRightOneResetsTheCount) {
  for (int i = 0; i < 4; ++i) EXPECT_EQ(message(unlock(id, "999999", "pin")), kWrong) << i;
  EXPECT_EQ(failures().attempts, 4u);
  EXPECT_EQ(failures().locked_until, 0u);
  ASSERT_TRUE(unlock(id, kPassword, "password"));
  // Success writes a fresh zero record instead of leaving the old count in place.
  EXPECT_EQ(plain_column(id, "failures"), R"({"attempts":0,"locked_until":0})");
}

TEST_F(AccountUnlock, LockOutScheduleOnTheWallClock) {
  std::int64_t t = kNow;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(message(unlock(id, "wrong password", "password")), kWrong);
  // The fifth wrong attempt already answers the lock-out.
  EXPECT_EQ(message(unlock(id, "999999", "pin")), kLockedNow);
  EXPECT_EQ(failures().locked_until, static_cast<std::uint64_t>(t + 60));

  // During the lock even the right credential is refused with the seconds left, and nothing is counted.
  at(t + 15);
  const int derivations = kdf.calls.load();
  EXPECT_EQ(message(unlock(id, kPassword, "password")), locked_for(45));
  EXPECT_EQ(message(unlock(id, "999999", "pin")), locked_for(45));
  EXPECT_EQ(kdf.calls.load(), derivations) << "the credential is not looked at while locked";
  EXPECT_EQ(failures().attempts, 5u);

  // Each further failure after the lock has passed doubles the lock, up to an hour.
  const std::vector<std::uint64_t> delays = {120, 240, 480, 960, 1920, 3600, 3600};
  // Moves to exactly locked_until, so each attempt in the loop falls on the first second that is
  // allowed again.
  t += 60;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    at(t);
    EXPECT_EQ(message(unlock(id, "999999", "pin")), kLockedNow) << "failure " << 6 + i;
    EXPECT_EQ(failures().locked_until, static_cast<std::uint64_t>(t) + delays[i]) << "failure " << 6 + i;
    t += static_cast<std::int64_t>(delays[i]);
  }
  // Five failures before the loop and seven in it.
  EXPECT_EQ(failures().attempts, 12u);

  // At exactly locked_until the account may be tried again; waiting does not lower the count.
  at(t - 1);
  EXPECT_EQ(message(unlock(id, kPin, "pin")), locked_for(1));
  at(t);
  EXPECT_EQ(failures().attempts, 12u);
  ASSERT_TRUE(unlock(id, kPin, "pin"));
  EXPECT_EQ(failures().attempts, 0u);
}

// A method in the wrong case, an empty credential or one of 129 characters is refused before any
// key is derived and before the count is touched.
TEST_F(AccountUnlock, MalformedRequestsAreRefusedUncounted) {
  struct Case {
    std::string credential, method;
  };
  const std::vector<Case> cases = {{kPin, "Pin"}, {kPassword, "PASSWORD"}, {"", "pin"},
                                   {std::string(129, 'a'), "password"}, {kPin, "pincode"}};
  for (const auto& c : cases)
    EXPECT_EQ(message(unlock(id, c.credential, c.method)), std::string(s::kCheckLogin)) << c.method;
  EXPECT_EQ(failures().attempts, 0u);
  EXPECT_EQ(kdf.calls.load(), 2) << "only the creation's two wraps";
  EXPECT_EQ(message(unlock(std::string(id).replace(0, 1, "f"), kPin, "pin")), std::string(s::kAccountUnknown));
  std::string upper = id;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(message(unlock(upper, kPin, "pin")), std::string(s::kAccountUnknown)) << "ids match exactly";
}

TEST_F(AccountUnlock, ADamagedPinWrapCountsAsWrongWhileThePasswordStillOpens) {
  // Unprotects to readable JSON, but its wrapped value is far too short to hold a key.
  set_column(id, "pin_wrap", protect_text(R"({"salt":"AAAAAAAAAAAAAAAAAAAAAA","wrapped":"AAAA"})"));
  EXPECT_EQ(message(unlock(id, kPin, "pin")), kWrong);
  // Raw bytes that never went through protect_text, so the damage lies one layer further out than
  // in the case above.
  set_column(id, "pin_wrap", std::vector<std::uint8_t>{0, 1, 2});
  EXPECT_EQ(message(unlock(id, kPin, "pin")), kWrong);
  // Both tries were counted like an ordinary wrong PIN.
  EXPECT_EQ(failures().attempts, 2u);
  EXPECT_TRUE(unlock(id, kPassword, "password"));
}

TEST_F(AccountUnlock, ADamagedFailureRecordRefusesEveryUnlock) {
  // Unprotects well, but the repeated attempts key makes the record unreadable. Reading it as zero
  // failures instead would let damage lift a lock-out, so even the right password is refused.
  set_column(id, "failures", protect_text(R"({"attempts":1,"attempts":0,"locked_until":0})"));
  EXPECT_EQ(message(unlock(id, kPassword, "password")), std::string(s::kFailuresDamaged));
  set_column(id, "failures", std::vector<std::uint8_t>{9, 9, 9});
  EXPECT_EQ(message(unlock(id, kPassword, "password")), std::string(s::kFailuresDamaged))
      << "the wraps still open, so the record itself is damaged";
  EXPECT_FALSE(session_open());
  // The connection is shared by later commands, so a refusal must not leave a transaction open on
  // it.
  EXPECT_FALSE(vault().connection.in_transaction());
}

TEST_F(AccountUnlock, AFailureRecordThatCannotBeWrittenRollsBack) {
  // Makes each update of the failures column abort. The trigger comes after SetUp, so the
  // account's creation is not affected.
  ASSERT_TRUE(vault().connection
                  .exec("CREATE TRIGGER keep_failures BEFORE UPDATE OF failures ON profiles "
                        "BEGIN SELECT RAISE(ABORT,'no'); END;")
                  .ok());
  EXPECT_EQ(message(unlock(id, "999999", "pin")), std::string(s::kFailuresNotStored));
  // The right PIN has to store the reset count first; when that fails, no session may open.
  EXPECT_EQ(message(unlock(id, kPin, "pin")), std::string(s::kFailuresNotStored)) << "the reset is a write too";
  EXPECT_FALSE(session_open());
  EXPECT_EQ(failures().attempts, 0u);
  EXPECT_FALSE(vault().connection.in_transaction());
}

TEST_F(AccountUnlock, ABusyDatabaseAnswersItsOwnSentence) {
  auto other = common::sqlite::Connection::open(fx.database_file());
  ASSERT_TRUE(other);
  // Takes SQLite's write lock on a second connection, so the unlock cannot begin its own write.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
  // A short wait keeps the test quick while the lock is held.
  ASSERT_TRUE(vault().connection.set_busy_timeout(std::chrono::milliseconds(10)).ok());
  EXPECT_EQ(message(unlock(id, kPin, "pin")), std::string(s::kLoginBusy));
  ASSERT_TRUE(other->exec("ROLLBACK").ok());
  EXPECT_TRUE(unlock(id, kPin, "pin"));
}

}  // namespace
}  // namespace tessaryn::vault
