// One damaged record of an account: opening, creating and changing the credentials answer its sentence
// and leave nothing unlocked, so that a retry or another account works and desktop_bootstrap never hands
// out the administration without a credential. A damaged lock-out record gives its own sentence.
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "platform/user_protection.h"
#include "vault/account_sentences.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::kPassword;
using tessaryn::testing::kPin;
using tessaryn::testing::message;
namespace s = account_sentences;

constexpr const char* kLedger = R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":[]})";
constexpr const char* kNewPassword = "een nieuw lang wachtwoord";
constexpr const char* kNewPin = "13579135";

// Both accounts start locked, and only `anna` has a ledger record written here, so damage to that
// record can be told apart from trouble with the whole vault.
struct DamagedRecord : tessaryn::testing::AccountFixture {
  std::string anna, bram;

  void SetUp() override {
    anna = make_locked_account("Anna");
    bram = make_locked_account("Bram");
    auto opened = unlock(anna, kPin, "pin");
    ASSERT_TRUE(opened) << opened.error().message;
    {
      // The inner block ends the vault guard's life before `lock` is called below.
      auto v = state.vault.lock();
      ASSERT_TRUE(write_profile_record(**v, *(*v)->session, kLedgerKey, kLedger));
    }
    ASSERT_TRUE(lock((*opened)["sessionToken"].get<std::string>()));
  }

  // Reads the stored body straight from the table, past the code that opens records, and copies it
  // into a vector that outlives the statement.
  std::vector<std::uint8_t> ledger_body() {
    auto st = vault().connection.prepare("SELECT body FROM profile_records WHERE profile_id=? AND key=?");
    EXPECT_TRUE(st);
    EXPECT_TRUE(st->bind_text(1, anna).ok());
    EXPECT_TRUE(st->bind_text(2, kLedgerKey).ok());
    auto row = st->step();
    EXPECT_TRUE(row && *row);
    const auto b = st->column_blob(0);
    return {b.begin(), b.end()};
  }
  // Puts raw bytes back under the same key. The body is parameter 1 here, so profile and key move
  // to 2 and 3. An UPDATE yields no row, so only the step's Result is checked, not a row as in
  // `ledger_body`.
  void set_ledger_body(const std::vector<std::uint8_t>& body) {
    auto st = vault().connection.prepare("UPDATE profile_records SET body=? WHERE profile_id=? AND key=?");
    ASSERT_TRUE(st);
    ASSERT_TRUE(st->bind_blob(1, body).ok());
    ASSERT_TRUE(st->bind_text(2, anna).ok());
    ASSERT_TRUE(st->bind_text(3, kLedgerKey).ok());
    ASSERT_TRUE(st->step());
  }
  Result<nlohmann::ordered_json> bootstrap() { return desktop_bootstrap_snapshot(state); }
  // What desktop_bootstrap would hand out now: nothing but the account list.
  void expect_locked(const std::string& when) {
    // Expects exactly the two accounts of `SetUp`; a test that adds an account has to check the
    // snapshot itself. A failed ASSERT leaves only this helper, so the calling test runs on.
    EXPECT_FALSE(session_open()) << when;
    auto snapshot = bootstrap();
    ASSERT_TRUE(snapshot) << when << ": " << snapshot.error().message;
    EXPECT_TRUE((*snapshot)["sessionToken"].is_null()) << when;
    EXPECT_TRUE((*snapshot)["entries"].empty()) << when;
    EXPECT_EQ((*snapshot)["accounts"].size(), 2u) << when;
  }
};

// Damages one position per round, each time starting from the intact copy, so the faults never add
// up. PIN and password must give the same sentence, since both get as far as the same record.
TEST_F(DamagedRecord, EveryFlippedByteOfTheLedgerRefusesTheUnlockAndLeavesNothingOpen) {
  const auto good = ledger_body();
  for (std::size_t at = 0; at < good.size(); ++at) {
    auto damaged = good;
    // XOR with 1 changes the byte whatever its value, for instance 0x41 to 0x40 and 0x40 to 0x41,
    // so no round accidentally tests an intact record.
    damaged[at] ^= 0x01;
    set_ledger_body(damaged);
    const std::string when = "byte " + std::to_string(at) + " of " + std::to_string(good.size());
    const auto first = message(unlock(anna, kPin, "pin"));
    EXPECT_NE(first, "ok") << when;
    EXPECT_NE(first, std::string(s::kLockCurrentFirst)) << when;
    expect_locked(when);
    EXPECT_EQ(message(unlock(anna, kPassword, "password")), first) << when << ": a retry meets the same record";
    expect_locked(when);
  }

  // Another account opens meanwhile; once the byte is repaired, the account opens again with its code.
  auto other = unlock(bram, kPin, "pin");
  ASSERT_TRUE(other) << other.error().message;
  ASSERT_TRUE(lock((*other)["sessionToken"].get<std::string>()));
  set_ledger_body(good);
  expect_locked("after the repair, before any credential");
  auto opened = unlock(anna, kPin, "pin");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)["entries"][std::string(kLedgerKey)], kLedger);
}

TEST_F(DamagedRecord, ACreateWhoseSnapshotFailsKeepsTheAccountButNoSession) {
  // Every record written from now on is damaged on its way into the table.
  ASSERT_TRUE(vault()
                  .connection
                  .exec("CREATE TRIGGER damage AFTER INSERT ON profile_records "
                        "BEGIN UPDATE profile_records SET body=X'00' WHERE rowid=NEW.rowid; END;")
                  .ok());
  // The trigger has cut each inserted body to a single zero byte, so the new account exists but
  // its records cannot be read back for the snapshot.
  const auto refused = message(create("Cas"));
  EXPECT_NE(refused, "ok");
  EXPECT_FALSE(session_open());
  // Dropping the trigger does not repair what was already written. The account list below still
  // has to work beside the damaged record.
  ASSERT_TRUE(vault().connection.exec("DROP TRIGGER damage").ok());
  auto snapshot = bootstrap();
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_TRUE((*snapshot)["sessionToken"].is_null());
  EXPECT_EQ((*snapshot)["accounts"].size(), 3u) << "the account itself was created";
  auto other = unlock(bram, kPin, "pin");
  EXPECT_TRUE(other) << "not refused with: " << (other ? "" : other.error().message);
}

// The damage comes after the unlock, so the session is a valid one and only the snapshot of the
// credential change meets the bad record. The change must then be undone as a whole: token,
// password and PIN.
TEST_F(DamagedRecord, ACredentialChangeWhoseSnapshotFailsKeepsTheOldTokenAndTheOldCodes) {
  auto opened = unlock(anna, kPin, "pin");
  ASSERT_TRUE(opened) << opened.error().message;
  const std::string token = (*opened)["sessionToken"];
  auto damaged = ledger_body();
  damaged.back() ^= 0x80;
  set_ledger_body(damaged);

  const auto refused = message(change(token, kPin, "pin", kNewPassword, kNewPin));
  EXPECT_NE(refused, "ok");
  ASSERT_TRUE(session_open());
  EXPECT_EQ(vault().session->token, token) << "the page keeps the session it holds";
  ASSERT_TRUE(lock(token));
  EXPECT_EQ(message(unlock(anna, kNewPin, "pin")), std::string(s::kWrongCredential)) << "no new codes";
  // The same sentence as the refused change shows that the old PIN was accepted and that only the
  // record stopped the unlock. A lost PIN would give `kWrongCredential` instead.
  EXPECT_EQ(message(unlock(anna, kPin, "pin")), refused) << "the old code still opens up to the record";
  expect_locked("after the refused change");
}

// Unlike a refused credential change, where the page still holds its token, a failing bootstrap
// ends the open session. The call itself succeeds with a locked snapshot, and `ended` tells the
// caller what happened.
TEST_F(DamagedRecord, ABootstrapWhoseSnapshotFailsEndsTheSessionNobodyHolds) {
  auto opened = unlock(anna, kPin, "pin");
  ASSERT_TRUE(opened) << opened.error().message;
  auto damaged = ledger_body();
  damaged[damaged.size() / 2] ^= 0x10;
  set_ledger_body(damaged);
  bool ended = false;
  auto snapshot = desktop_bootstrap_snapshot(state, &ended);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  EXPECT_TRUE(ended);
  EXPECT_TRUE((*snapshot)["sessionToken"].is_null());
  EXPECT_FALSE(session_open());
}

// The password given is the right one throughout, so each refusal comes from the stored columns
// and not from the credential.
TEST_F(DamagedRecord, ADamagedLockOutRecordIsTheAccountSecuritySentence) {
  auto good = column(anna, "failures");
  struct Case {
    std::string name;
    std::vector<std::uint8_t> failures;
  };
  auto flipped = good;
  flipped[flipped.size() / 2] ^= 0x04;
  // The first two cases no longer hold intact protected bytes. The third is properly protected
  // text, but names `attempts` twice, with 1 and then 0; it must be refused rather than settled by
  // picking one of the counts.
  const std::vector<Case> cases = {{"one flipped byte", flipped},
                                   {"three stray bytes", {9, 9, 9}},
                                   {"readable, but two attempt counts",
                                    protect_text(R"({"attempts":1,"attempts":0,"locked_until":0})")}};
  for (const auto& c : cases) {
    set_column(anna, "failures", c.failures);
    EXPECT_EQ(message(unlock(anna, kPassword, "password")), std::string(s::kFailuresDamaged)) << c.name;
    EXPECT_FALSE(session_open()) << c.name;
    // A refusal halfway must also close its transaction, or the next write on this connection
    // would land inside it.
    EXPECT_FALSE(vault().connection.in_transaction()) << c.name;
  }

  // Under another Windows user's key nothing of the account opens: that is the protection's own sentence.
  platform::UserProtection other(fx.dir.path() / "other" / "user-protection.key", fx.random);
  const auto foreign = [&](std::string_view text) {
    auto p = other.protect(tessaryn::testing::bytes_of(text));
    EXPECT_TRUE(p);
    return *p;
  };
  // Here the two wraps are unreadable as well as the lock-out record. That is what sets this case
  // apart from the ones above, where the wraps stay intact and the answer is `kFailuresDamaged`.
  set_column(anna, "failures", foreign(R"({"attempts":0,"locked_until":0})"));
  set_column(anna, "password_wrap", foreign("{}"));
  set_column(anna, "pin_wrap", foreign("{}"));
  EXPECT_EQ(message(unlock(anna, kPassword, "password")), std::string(platform::kProtectionFailed));
  EXPECT_FALSE(session_open());
}

}  // namespace
}  // namespace tessaryn::vault
