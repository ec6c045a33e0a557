/*
 * Tests how a session token is issued, checked and retired, and which message each guard gives
 * when it refuses. A DesktopState keeps the vault behind a lock; a test opens a session under that
 * lock, releases it, then puts the token to five guards through answers. Three guards work on the
 * vault the caller has locked, while check_parent_session and sync_identity take the whole state,
 * so no lock may be held when those two run. Further tests change the session or the household
 * link between calls and compare the answers again.
 */
#include "vault/session_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::kAccountX;
using tessaryn::testing::kAccountY;
using tessaryn::testing::summary;

const std::string kInvalid(sentences::kSessionInvalid);
const std::string kParentOnly(sentences::kParentOnly);
const std::string kUnavailable(sentences::kStorageUnavailable);
// Written out in full instead of taken from the sentences header, so a change to the prefix or the
// wording fails here.
const std::string kWithdrawn =
    "TESSARYN_HOUSEHOLD_ACCESS_CHANGED: Je toegang tot deze gezamenlijke administratie is ingetrokken. "
    "De huishoudgegevens blijven bewaard.";

struct Sessions : ::testing::Test {
  // fx must come before state, whose initializer uses its folder and its vault. Members are
  // destroyed in reverse order, so state is gone before the folder is removed.
  tessaryn::testing::VaultFixture fx;
  DesktopState state{"https://api.example/api/tessaryn/", fx.dir.path() / "data", platform::UniqueFd(),
                     fx.make_vault()};

  VaultState& vault() { return *state.vault.lock().value(); }  // only while no other lock is held
  // The lock ends when this returns, so callers may lock again at once. Opening a second time
  // replaces the current session and makes its token useless.
  std::string open(AccountKind kind = AccountKind::adult) {
    auto lock = lock_desktop_state(state);
    EXPECT_TRUE(lock);
    return open_session(**lock, summary(kAccountX, kind), fx.random.bytes(32)).token;
  }

  // Every guard's answer for one token, as sentence or "ok".
  std::vector<std::string> answers(std::string_view token) {
    // Order of the answers: require_session, require_parent_session, parent_session_mut,
    // check_parent_session, sync_identity. Expected lists must follow it.
    std::vector<std::string> out;
    auto text = [](const auto& r) { return r ? std::string("ok") : r.error().message; };
    {
      auto lock = lock_desktop_state(state);
      EXPECT_TRUE(lock);
      out.push_back(text(require_session(**lock, token)));
      out.push_back(text(require_parent_session(**lock, token)));
      out.push_back(text(parent_session_mut(**lock, token)));
    }
    // The block above has released the lock by now, as these two are given the state and get at
    // the vault themselves.
    out.push_back(text(check_parent_session(state, token)));
    out.push_back(text(sync_identity(state, token)));
    return out;
  }
  static std::vector<std::string> all(const std::string& s) { return std::vector<std::string>(5, s); }
};

TEST_F(Sessions, TokensAreFortyThreeUrlSafeCharactersAndFreshEachTime) {
  const std::string a = open();
  const std::string b = open();
  EXPECT_EQ(a.size(), 43u);
  // The alphabet has '-' and '_' where ordinary Base64 has '+' and '/', and leaves out the '='
  // padding.
  EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST_F(Sessions, OnlyTheExactCurrentTokenPasses) {
  EXPECT_EQ(answers("anything"), all(kInvalid)) << "no session";
  const std::string token = open();
  EXPECT_EQ(answers(token), all("ok"));
  struct Case { const char* name; std::string token; };
  std::string last_changed = token;
  // Picks 'B' when the token already ends in 'A', so the changed token differs from the real one
  // whatever was drawn.
  last_changed.back() = last_changed.back() == 'A' ? 'B' : 'A';
  const Case cases[] = {
      {"missing", ""},
      {"42 characters", token.substr(0, 42)},
      {"44 characters with the right start", token + "A"},
      {"last character changed", last_changed},
  };
  // The 42- and 44-character cases show that neither a prefix of the token nor a longer text
  // starting with it is accepted.
  for (const auto& c : cases) EXPECT_EQ(answers(c.token), all(kInvalid)) << c.name;

  // A new session (unlock, credential change) retires the old token everywhere.
  const std::string renewed = open();
  EXPECT_EQ(answers(token), all(kInvalid));
  EXPECT_EQ(answers(renewed), all("ok"));

  { auto lock = lock_desktop_state(state); end_session(**lock); }
  EXPECT_EQ(answers(renewed), all(kInvalid)) << "after lock";
}

TEST_F(Sessions, AChildSessionPassesOnlyTheChildGuard) {
  const std::string token = open(AccountKind::child);
  // Only the first answer, from require_session, is "ok". The token itself is valid, so the other
  // four give the parent-only message and not the invalid-session one.
  EXPECT_EQ(answers(token), (std::vector<std::string>{"ok", kParentOnly, kParentOnly, kParentOnly, kParentOnly}));
}

TEST_F(Sessions, SyncIdentityGivesTheInstallationAndScopeAccount) {
  const std::string token = open();
  auto id = sync_identity(state, token);
  ASSERT_TRUE(id) << id.error().message;
  // The group id and secret are those of the Device that make_vault fills in; the account id comes
  // from the open session.
  EXPECT_EQ(id->group_id, "a0b1c2d3-e4f5-4a6b-8c7d-8e9f0a1b2c3d");
  EXPECT_EQ(id->group_secret.view(), "s");
  EXPECT_EQ(id->account_id, kAccountX);
}

TEST_F(Sessions, AWithdrawnSecondParentGetsThePrefixedSentenceAndKeepsTheSession) {
  const std::string token = open();
  {
    auto lock = lock_desktop_state(state);
    VaultState& v = **lock;
    // The actor is who signed in and the scope is whose household is open. While both are the same
    // account the guards pass without a household_links table, as the earlier tests show; once
    // they differ, an active link is needed.
    v.session->actor = summary(kAccountY);  // a second parent, opening X's household
    ASSERT_TRUE(v.connection.exec(
        "CREATE TABLE household_links (actor_id TEXT PRIMARY KEY,owner_id TEXT NOT NULL,key_wrap BLOB NOT NULL,"
        "active INTEGER NOT NULL DEFAULT 1,created_at INTEGER NOT NULL);").ok());
    auto s = v.connection.prepare("INSERT INTO household_links VALUES(?,?,X'00',1,0)");
    ASSERT_TRUE(s);
    // Y is the actor and X the owner, matching the session's actor and scope. The literal 1 after
    // the key wrap marks the link active.
    ASSERT_TRUE(s->bind_text(1, kAccountY).ok());
    ASSERT_TRUE(s->bind_text(2, kAccountX).ok());
    ASSERT_TRUE(s->step());
  }
  EXPECT_EQ(answers(token), all("ok"));

  { auto lock = lock_desktop_state(state); ASSERT_TRUE((**lock).connection.exec("UPDATE household_links SET active=0").ok()); }
  EXPECT_EQ(answers(token), all(kWithdrawn));
  EXPECT_TRUE(vault().session.has_value()) << "a guard never ends the session";

  { auto lock = lock_desktop_state(state); ASSERT_TRUE((**lock).connection.exec("DELETE FROM household_links").ok()); }
  EXPECT_EQ(answers(token), all(kWithdrawn)) << "a missing link";

  { auto lock = lock_desktop_state(state); ASSERT_TRUE((**lock).connection.exec("DROP TABLE household_links").ok()); }
  // Without the table the link cannot be looked up at all. This is reported as a failed check, so
  // a storage error is not mistaken for withdrawn access.
  EXPECT_EQ(answers(token), all(std::string(sentences::kHouseholdAccessCheckFailed)));
}

// An exception that leaves while the lock is held may have left the vault half changed, so later
// attempts to lock are refused. The token is still the right one, yet both guards report the store
// as unavailable because they cannot reach the session.
TEST_F(Sessions, AHolderThatFailsMidChangeMakesTheStoreUnavailable) {
  const std::string token = open();
  try {
    auto lock = lock_desktop_state(state);
    ASSERT_TRUE(lock);
    (**lock).session->scope.name = "half changed";
    // Unwinding destroys lock before the handler runs, so the next attempt returns an error
    // instead of waiting for a lock still held.
    throw std::runtime_error("fails while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto again = lock_desktop_state(state);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, kUnavailable);
  auto check = check_parent_session(state, token);
  ASSERT_FALSE(check);
  EXPECT_EQ(check.error().message, kUnavailable);
  auto id = sync_identity(state, token);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().message, kUnavailable);
}

TEST_F(Sessions, EndingASessionWipesItsKey) {
  // This takes and releases its own lock, so it has to finish before the test takes the lock below
  // and keeps it to the end.
  open();
  auto lock = lock_desktop_state(state);
  ASSERT_TRUE(lock);
  VaultState& v = **lock;
  EXPECT_EQ(v.session->data_key.size(), 32u);
  open_session(v, summary(kAccountY), fx.random.bytes(32));
  EXPECT_EQ(v.session->scope.id, kAccountY) << "a new session replaces the old one";
  end_session(v);
  EXPECT_FALSE(v.session.has_value());
}

}  // namespace
}  // namespace tessaryn::vault
