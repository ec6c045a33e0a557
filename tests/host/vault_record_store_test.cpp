/*
 * Checks profile records on a real database. Text is sealed under the session's data key, sealed
 * again by the user protection and stored under the profile of the session's scope. Reading takes
 * the layers off in reverse order, so the expected sentence shows which step refused: the
 * database, the protection, the inner blob or the text check. The fixture opens a session for
 * account X, and its row and set_body helpers use SQL directly to inspect, move or corrupt stored
 * bodies.
 */
#include "vault/record_store.h"

#include <gtest/gtest.h>

#include "vault/desktop_state.h"
#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::insert_profile;
using tessaryn::testing::kAccountX;
using tessaryn::testing::kAccountY;
using tessaryn::testing::summary;

struct Records : ::testing::Test {
  tessaryn::testing::VaultFixture fx;
  VaultState vault = fx.make_vault();
  const Session* x = nullptr;

  void SetUp() override {
    // Records refer to a profile by foreign key, so both rows must exist before a body can be
    // stored. Account Y gets no session here; it serves as the place to which bodies are moved.
    insert_profile(vault.connection, kAccountX);
    insert_profile(vault.connection, kAccountY);
    // Keeps the address of the session that open_session returns by reference, so x is usable only
    // as long as that session exists.
    x = &open_session(vault, summary(kAccountX), fx.random.bytes(32));
  }

  // An absent key gives nullopt without a failure. A read error also returns nullopt but marks the
  // test as failed, so the two cannot be confused.
  std::optional<std::string> read(std::string_view key) {
    auto r = read_profile_record(vault, *x, key);
    EXPECT_TRUE(r) << r.error().message;
    return r ? *r : std::nullopt;
  }
  void write(std::string_view key, std::string_view text) {
    auto r = write_profile_record(vault, *x, key, text);
    ASSERT_TRUE(r) << r.error().message;
  }

  struct Row { std::int64_t count; std::vector<std::uint8_t> body; std::int64_t updated_at; };
  Row row(std::string_view profile, std::string_view key) {
    // An aggregate without GROUP BY returns one row even when nothing matches. A missing record
    // therefore gives count 0 with NULL body and time, and the step still succeeds.
    auto s = vault.connection.prepare(
        "SELECT count(*), body, updated_at FROM profile_records WHERE profile_id=? AND key=?");
    EXPECT_TRUE(s);
    EXPECT_TRUE(s->bind_text(1, profile).ok());
    EXPECT_TRUE(s->bind_text(2, key).ok());
    EXPECT_TRUE(s->step());
    auto b = s->column_blob(1);
    return {s->column_int64(0), {b.begin(), b.end()}, s->column_int64(2)};
  }
  void set_body(std::string_view profile, std::string_view key, const std::vector<std::uint8_t>& body) {
    // Stores the bytes as given, without sealing. A new row gets time 0; an existing row keeps its
    // time and changes only its body.
    auto s = vault.connection.prepare(
        "INSERT INTO profile_records(profile_id,key,body,updated_at) VALUES(?,?,?,0) "
        "ON CONFLICT(profile_id,key) DO UPDATE SET body=excluded.body");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_text(1, profile).ok());
    ASSERT_TRUE(s->bind_text(2, key).ok());
    ASSERT_TRUE(s->bind_blob(3, body).ok());
    ASSERT_TRUE(s->step());
  }
};

TEST_F(Records, WrittenTextReadsBackAndTheStoredBodyIsSealedTwice) {
  const std::string text = "{\"naam\":\"Zoë\",\"emoji\":\"💶\"}";
  write("zantorilek.public.proef.v1", text);
  EXPECT_EQ(read("zantorilek.public.proef.v1"), text);
  const Row r = row(kAccountX, "zantorilek.public.proef.v1");
  // Each sealing adds 29 bytes, 58 in all. The size counts UTF-8 bytes and not characters: the ë
  // takes two and the emoji four.
  EXPECT_EQ(r.body.size(), text.size() + 29 + 29);
  EXPECT_EQ(std::string(r.body.begin(), r.body.end()).find("Zo"), std::string::npos);
}

TEST_F(Records, AnUnwrittenKeyIsAbsentAndAnEmptyTextIsNot) {
  EXPECT_EQ(read("tessaryn.onboarding.draft.v1"), std::nullopt);
  write("tessaryn.onboarding.draft.v1", "");
  // An empty text still has a sealed body, which is how it differs from a key without a row.
  EXPECT_EQ(read("tessaryn.onboarding.draft.v1"), std::optional<std::string>(""));
  EXPECT_EQ(read("Tessaryn.onboarding.draft.v1"), std::nullopt) << "keys compare case-sensitively";
}

TEST_F(Records, TheLargestRecordIsStoredAndOneByteMoreKeepsTheOldValue) {
  const std::string largest(kMaxRecordBytes, 'a');
  write("big", largest);
  EXPECT_EQ(read("big"), largest);

  const std::string too_large(kMaxRecordBytes + 1, 'b');
  // The limit itself is allowed and one byte more is not. The refusal must come before the upsert,
  // or the old value would be lost.
  auto r = write_profile_record(vault, *x, "big", too_large);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(sentences::kRecordTooLarge));
  EXPECT_EQ(read("big"), largest);
}

TEST_F(Records, AnUpsertKeepsOneRowWithTheNewBodyAndTime) {
  fx.clock.set_unix_seconds(1000);
  write("k", "eerste");
  fx.clock.set_unix_seconds(2000);
  write("k", "tweede");
  const Row r = row(kAccountX, "k");
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.updated_at, 2000);
  EXPECT_EQ(read("k"), "tweede");

  // Five seconds before 1970 would be -5 as a Unix time; the stored value is held at 0.
  fx.clock.set(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  write("k", "derde");
  EXPECT_EQ(row(kAccountX, "k").updated_at, 0) << "a clock before 1970 stores 0";
}

TEST_F(Records, ABodyMovedToAnotherAccountOrKeyDoesNotOpen) {
  write("A", "van X");
  // This body was sealed for account X and key A. The same bytes are now placed under another key
  // and another account.
  const auto body = row(kAccountX, "A").body;
  set_body(kAccountX, "B", body);
  set_body(kAccountY, "A", body);
  const std::string foreign(sentences::kBlobForeign);

  // The protection still opens, since the user is the same. The inner blob refuses because it is
  // bound to the key name A.
  auto as_b = read_profile_record(vault, *x, "B");
  ASSERT_FALSE(as_b);
  EXPECT_EQ(as_b.error().message, foreign);

  // Account Y with X's data key still fails: the owner's id is bound in.
  Session y;
  y.scope = summary(kAccountY);
  y.data_key = SecureBytes(x->data_key.span());
  auto as_y = read_profile_record(vault, y, "A");
  ASSERT_FALSE(as_y);
  EXPECT_EQ(as_y.error().message, foreign);

  // And X's own record under another data key.
  Session x2;
  // Owner and key name are right and only the data key differs. The sentence is the same as for a
  // moved body, so a reader cannot tell the two cases apart.
  x2.scope = summary(kAccountX);
  x2.data_key = fx.random.bytes(32);
  auto other_key = read_profile_record(vault, x2, "A");
  ASSERT_FALSE(other_key);
  EXPECT_EQ(other_key.error().message, foreign);
}

TEST_F(Records, DamagedOrForeignProtectionGivesTheProtectionSentence) {
  write("A", "tekst");
  auto body = row(kAccountX, "A").body;
  // "tekst" gives a body of 5 + 58 = 63 bytes, so index 20 is in range. The outer protection
  // covers the whole body and notices the change before the inner blob is looked at.
  body[20] ^= 1;
  set_body(kAccountX, "A", body);
  auto r = read_profile_record(vault, *x, "A");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(platform::kProtectionFailed));

  write("B", "tekst");
  platform::UserProtection other(fx.dir.path() / "other.key", fx.random);
  // Reads the same database through another user's protection. The session still holds the right
  // data key, so only the outer layer can refuse.
  VaultState elsewhere{std::nullopt, Device{}, fx.open_database(), VaultServices{fx.random, fx.clock, other}};
  auto foreign = read_profile_record(elsewhere, *x, "B");
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error().message, std::string(platform::kProtectionFailed));
}

TEST_F(Records, AProtectedBodyThatHoldsNoSealedBlobIsInvalid) {
  std::vector<std::uint8_t> v2(40, 0);
  v2[0] = 0x02;
  // Empty and 28 bytes are both below the 29 that sealing adds even to an empty text. Forty bytes
  // are long enough, so that case has to be refused for its content.
  const std::vector<std::vector<std::uint8_t>> inner = {{}, std::vector<std::uint8_t>(28, 1), v2};
  for (const auto& bytes : inner) {
    // Properly protected, so the outer layer opens and the fault is left to the inner one.
    auto body = fx.protection.protect(bytes);
    ASSERT_TRUE(body);
    set_body(kAccountX, "k", *body);
    auto r = read_profile_record(vault, *x, "k");
    ASSERT_FALSE(r) << bytes.size();
    EXPECT_EQ(r.error().message, std::string(sentences::kBlobInvalid)) << bytes.size();
  }
  // These ten bytes were never protected, so the outer layer refuses first and the sentence
  // changes.
  set_body(kAccountX, "k", std::vector<std::uint8_t>(10, 1));
  auto r = read_profile_record(vault, *x, "k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(platform::kProtectionFailed));
}

TEST_F(Records, StoredBytesThatAreNotUtf8AreRefusedOnRead) {
  // 0xC3 announces a two-byte character, but 0x28 is a plain parenthesis and no continuation byte.
  // Writing accepts the text as it is; the check comes on reading.
  write("k", "\xC3\x28");
  auto r = read_profile_record(vault, *x, "k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(sentences::kRecordNotText));
}

TEST_F(Records, ASecondParentWritesIntoTheOwnersProfile) {
  // The second parent's session has the owner as scope and the owner's key.
  Session second;
  second.scope = summary(kAccountX);
  second.actor = summary(kAccountY);
  second.data_key = SecureBytes(x->data_key.span());
  ASSERT_TRUE(write_profile_record(vault, second, "zantorilek.public.proef.v1", "gedeeld"));
  // The row follows scope and not actor, so the first parent reads the text back under their own
  // session.
  EXPECT_EQ(row(kAccountX, "zantorilek.public.proef.v1").count, 1);
  EXPECT_EQ(row(kAccountY, "zantorilek.public.proef.v1").count, 0);
  EXPECT_EQ(read("zantorilek.public.proef.v1"), "gedeeld");
}

TEST_F(Records, DatabaseFailuresGiveTheirSentences) {
  Session stranger;
  // No profile row was inserted for this id, so the insert breaks the foreign key.
  stranger.scope = summary("2d9e8b4a-5f6c-4dae-9e3f-4a5b6c7d8e9f");
  stranger.data_key = fx.random.bytes(32);
  auto no_profile = write_profile_record(vault, stranger, "k", "x");
  ASSERT_FALSE(no_profile);
  EXPECT_EQ(no_profile.error().message, std::string(sentences::kRecordWriteFailed)) << "foreign key enforced";

  // Another connection holds the write lock past the busy wait.
  write("k", "oud");
  auto other = common::sqlite::Connection::open(fx.database_file());
  ASSERT_TRUE(other);
  // Held until the test ends. It is declared after its connection, so it is destroyed first, while
  // that connection is still open.
  auto held = common::sqlite::Transaction::begin(*other);
  ASSERT_TRUE(held);
  // A short wait keeps the test quick: the write gives up after about 20 milliseconds.
  ASSERT_TRUE(vault.connection.set_busy_timeout(std::chrono::milliseconds(20)).ok());
  auto busy = write_profile_record(vault, *x, "k", "nieuw");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().message, std::string(sentences::kRecordWriteFailed));
  // The other connection's write lock does not keep readers out, so the old value can be checked
  // while the lock is held.
  EXPECT_EQ(read("k"), "oud");
}

TEST_F(Records, AMissingTableIsAReadFailure) {
  // Without the table the query itself fails. That must not look like an absent key, which is a
  // successful read without a value.
  ASSERT_TRUE(vault.connection.exec("ALTER TABLE profile_records RENAME TO gone").ok());
  auto r = read_profile_record(vault, *x, "k");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(sentences::kRecordReadFailed));
}

TEST(Utf8, ScalarValuesOnly) {
  struct Case { const char* name; std::string text; bool valid; };
  // The bad cases sit just outside the rules. C0 AF spells a slash in two bytes where one is
  // enough, ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000, one past the largest
  // scalar F4 8F BF BF. The long ASCII prefixes put the fault at offset 17 or 20, where a check
  // that skips ahead in blocks of 8 or 16 bytes could miss it.
  const Case cases[] = {
      {"ascii", std::string(1000, 'x'), true},
      {"accents", "café Zoë über", true},
      {"euro and emoji", "€ 💶 👨‍👩‍👧", true},
      {"largest scalar", "\xF4\x8F\xBF\xBF", true},
      {"nul inside", std::string("a\0b", 3), true},
      {"lone continuation", "a\x80", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three bytes", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false},
      {"truncated at end", std::string(20, 'a') + "\xE2\x82", false},
      {"invalid after long ascii", std::string(17, 'a') + "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.name;
}

}  // namespace
}  // namespace tessaryn::vault
