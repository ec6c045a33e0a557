/*
 * Tests account creation from the typed fields down to the stored rows and the open session.
 * Creations go through the fixture, mostly with its cheap derivation counter at hand, and the
 * result is read back from the snapshot, the database columns and the vault's session. The rules
 * for names and credentials are also called directly, with tables of edge cases. The failure tests
 * break one layer each, such as a table, the derivation or the vault lock, and check which
 * sentence answers and, where storage is involved, that nothing stays behind. An open session
 * blocks the next creation, so tests that need a second account lock the first.
 */
#include <gtest/gtest.h>

#include "account_test_support.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_listing.h"
#include "common/uuid.h"
#include "vault/account_sentences.h"
#include "vault/sentences.h"
#include "vault/bootstrap_snapshot.h"
#include "vault/lockout_store.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::kPassword;
using tessaryn::testing::kPin;
using tessaryn::testing::message;
namespace s = account_sentences;

const std::string kName(s::kNameRule);
const std::string kPasswordSentence(s::kPasswordRule);
const std::string kPinSentence(s::kPinRule);

struct AccountCreate : tessaryn::testing::AccountFixture {};

// Here n counts units, not bytes: 80 times "é" is 160 bytes of UTF-8. The length cases rely on
// that difference.
std::string repeat(std::string_view unit, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += unit;
  return out;
}

TEST_F(AccountCreate, OpensTheNewAccountWithItsTrimmedNameAndBirthDate) {
  auto snapshot = create("  Anna de Vries \t");
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  const auto& j = *snapshot;
  ASSERT_TRUE(j["sessionToken"].is_string());
  EXPECT_EQ(j["sessionToken"].get<std::string>().size(), 43u);
  EXPECT_EQ(j["activeAccount"]["name"], "Anna de Vries");
  EXPECT_EQ(j["activeAccount"]["kind"], "adult");
  EXPECT_TRUE(j["activeAccount"]["avatar"].is_null());
  EXPECT_EQ(j["activeAccount"]["createdAt"], tessaryn::testing::kNow);
  EXPECT_EQ(j["ageProfile"]["birthDate"], "1990-04-02");
  ASSERT_EQ(j["accounts"].size(), 1u);
  const std::string id = j["activeAccount"]["id"];
  EXPECT_TRUE(common::is_canonical_uuid(id));
  // Index 14 of a canonical UUID is its version digit, so this asks for a version 4 id.
  EXPECT_EQ(id[14], '4');

  // Stored: the protected name, a fresh failed-attempt record, and two wraps that each open the same key.
  EXPECT_EQ(plain_column(id, "name"), "Anna de Vries");
  EXPECT_EQ(plain_column(id, "failures"), R"({"attempts":0,"locked_until":0})");
  const std::string pw = plain_column(id, "password_wrap");
  const auto wrapped = parse_wrapped_key(pw);
  ASSERT_TRUE(wrapped) << pw;
  EXPECT_EQ(wrapped->salt.size(), 22u);
  EXPECT_EQ(wrapped->wrapped.size(), 82u);
  // A search limited to position 0 is a starts-with test: the salt must be the first key of the
  // stored text.
  EXPECT_EQ(pw.rfind(R"({"salt":")", 0), 0u);
  auto by_password = unwrap_account_key(kdf, tessaryn::testing::bytes_of(pw), id, "password", kPassword);
  auto by_pin = unwrap_account_key(kdf, tessaryn::testing::bytes_of(plain_column(id, "pin_wrap")), id, "pin", kPin);
  ASSERT_TRUE(by_password && by_pin);
  // Spans have no equality operator, so the bytes are copied into vectors to compare them.
  EXPECT_EQ(std::vector<std::uint8_t>(by_password->span().begin(), by_password->span().end()),
            std::vector<std::uint8_t>(by_pin->span().begin(), by_pin->span().end()));
  // The session must hold the very key that was wrapped; otherwise records written now could not
  // be read after a later unlock.
  EXPECT_EQ(std::vector<std::uint8_t>(by_password->span().begin(), by_password->span().end()),
            std::vector<std::uint8_t>(vault().session->data_key.span().begin(), vault().session->data_key.span().end()));
  // A wrap opens only with the method word that made it.
  EXPECT_FALSE(unwrap_account_key(kdf, tessaryn::testing::bytes_of(pw), id, "pin", kPassword));
  // Creation derives twice, once for each wrap, and the three unwraps above derive once each. The
  // refused one counts too: a wrong method word is found only after the derivation.
  EXPECT_EQ(kdf.calls.load(), 2 + 3);
}

TEST_F(AccountCreate, RefusesInTheOrderOfItsChecks) {
  // Each row breaks its own rule and every later one; the first broken rule answers.
  struct Case {
    const char* what;
    std::string name, password, pin, birth, expected;
  };
  const std::string bad_pw = "short";
  // The dates turn on a clock that stands at 15 June 2024: born on 2006-06-16 is still 17, born on
  // 2006-06-15 is 18. The last row needs twelve digits, the one length that both the password rule
  // (at least 12 characters) and the PIN rule (at most 12 digits) accept, so only equality is left
  // to refuse.
  const std::vector<Case> cases = {
      {"no date", "", bad_pw, "1", "15-06-2000", "Vul een geldige geboortedatum in."},
      {"no leading zeros", "", bad_pw, "1", "2000-6-15", "Kies een geboortedatum in de afgelopen 125 jaar."},
      {"after today", "", bad_pw, "1", "2024-06-16", "Kies een geboortedatum in de afgelopen 125 jaar."},
      {"17 today", "", bad_pw, "1", "2006-06-16", std::string(s::kMinorAccount)},
      {"name", "", bad_pw, "1", "2006-06-15", kName},
      {"password", "Anna", bad_pw, "1", "2006-06-15", kPasswordSentence},
      {"pin", "Anna", kPassword, "1", "2006-06-15", kPinSentence},
      {"equal", "Anna", "123456789012", "123456789012", "2006-06-15", std::string(s::kCredentialsEqual)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(create(c.name, c.password, c.pin, c.birth)), c.expected) << c.what;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
  // No refusal may cost a derivation: all the input checks come before the expensive step.
  EXPECT_EQ(kdf.calls.load(), 0);
  EXPECT_TRUE(create("Anna", kPassword, kPin, "2006-06-15")) << "18 today is an adult";
}

TEST_F(AccountCreate, NameRules) {
  struct Case {
    const char* what;
    std::string name;
    bool accepted;
  };
  // The limit counts code points after trimming. Eighty emoji take 320 bytes and still pass, and
  // the wide-space row has 82 characters of which the two outer ones are trimmed away. Control
  // characters inside a name are refused, while a no-break space is trimmed at the ends and kept
  // in the middle.
  const std::vector<Case> cases = {
      {"only spaces", "   ", false},
      {"empty", "", false},
      {"80 accented letters", repeat("é", 80), true},
      {"81 accented letters", repeat("é", 81), false},
      {"80 emoji", repeat("\xF0\x9F\x98\x80", 80), true},
      {"81 emoji", repeat("\xF0\x9F\x98\x80", 81), false},
      {"80 letters inside wide spaces", "\xE2\x80\x83" + repeat("a", 80) + "\xC2\xA0", true},
      {"line feed inside", "An\nna", false},
      {"tab inside", "An\tna", false},
      {"DEL", "An\x7Fna", false},
      {"C1 control U+0085", "An\xC2\x85na", false},
      {"U+00A0 inside is fine", "An\xC2\xA0na", true},
  };
  for (const auto& c : cases) {
    const auto cleaned = clean_account_name(c.name);
    EXPECT_EQ(cleaned.has_value(), c.accepted) << c.what;
  }
  // The line feed at the end is trimmed as white space and does not count as a control character
  // inside the name.
  EXPECT_EQ(clean_account_name("\xE2\x80\x83 Bo\xC2\xA0 \n"), std::optional<std::string>("Bo"));
  EXPECT_EQ(message(create(repeat("é", 81))), kName);
  EXPECT_TRUE(create(repeat("é", 80)));
}

TEST_F(AccountCreate, PasswordAndPinRules) {
  struct Case {
    const char* what;
    std::string password, pin, expected;
  };
  // Stands for acceptance, so each row compares one text whether the pair passes or not.
  const std::string ok = "ok";
  // A password has a lower limit in characters and an upper one in bytes. Eleven emoji of 4 bytes
  // and 29 euro signs of 3 make 44 + 87 = 131 bytes, over the 128 allowed although there are only
  // 40 characters. The NUL row passes its length, 13, to the constructor; without it the text
  // would end after "abcdef" and be refused for being short. The Arabic-Indic row has six digits,
  // a valid count, so it fails only because they are not ASCII.
  const std::vector<Case> cases = {
      {"11 characters", "abcdefghijk", kPin, kPasswordSentence},
      {"12 characters", "abcdefghijkl", kPin, ok},
      {"12 accented characters in 24 bytes", repeat("é", 12), kPin, ok},
      {"40 characters in 131 bytes", repeat("\xF0\x9F\x98\x80", 11) + repeat("\xE2\x82\xAC", 29), kPin,
       kPasswordSentence},
      {"128 bytes", repeat("a", 128), kPin, ok},
      {"129 bytes", repeat("a", 129), kPin, kPasswordSentence},
      {"NUL inside", std::string("abcdef\0ghijkl", 13), kPin, kPasswordSentence},
      {"5 digits", kPassword, "12345", kPinSentence},
      {"13 digits", kPassword, "1234567890123", kPinSentence},
      {"12 digits", kPassword, "123456789012", ok},
      {"space", kPassword, "12345 6", kPinSentence},
      {"letter", kPassword, "12345a", kPinSentence},
      {"Arabic-Indic digits", kPassword, "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6", kPinSentence},
      {"leading zeros", kPassword, "000123", ok},
      {"equal twelve digits", "000000000000", "000000000000", std::string(s::kCredentialsEqual)},
  };
  for (const auto& c : cases) {
    const auto r = validate_new_credentials(c.password, c.pin);
    EXPECT_EQ(r ? ok : r.error().message, c.expected) << c.what;
  }
}

TEST_F(AccountCreate, LeadingZerosOfAPinAreKeptAsTyped) {
  auto created = create("Anna", kPassword, "000123");
  ASSERT_TRUE(created);
  const std::string id = (*created)["activeAccount"]["id"];
  ASSERT_TRUE(lock((*created)["sessionToken"]));
  // A PIN is compared as text, not as a number. "123" is also too short to be a PIN, yet unlocking
  // answers with the general sentence and not with the PIN rule.
  EXPECT_EQ(message(unlock(id, "123", "pin")), std::string(s::kWrongCredential));
  EXPECT_TRUE(unlock(id, "000123", "pin"));
}

TEST_F(AccountCreate, DuplicateNamesIgnoreLetterCaseAcrossUnicode) {
  // Locked at once, because an open account would refuse the creations below whatever their names.
  make_locked_account("Émile Straße");
  for (const char* same : {"émile straße", "ÉMILE STRASSE", "  Émile Straße  "}) {
    // Full lower-casing: "STRASSE" lowers to "strasse", which differs from "straße".
    const bool expected_duplicate = std::string(same) != "ÉMILE STRASSE";
    EXPECT_EQ(message(create(same)), expected_duplicate ? std::string(s::kDuplicateName) : "ok") << same;
    if (!expected_duplicate) {
      // The accepted name has opened its account, which must be locked before the next name is
      // tried.
      ASSERT_TRUE(lock(vault().session->token));
    }
  }
}

TEST_F(AccountCreate, AnUnreadableNameTakesPartAsItsPlaceholder) {
  const std::string id = make_locked_account("Anna");
  // Three bytes that do not open as a sealed name make the account unreadable in the listing. Its
  // placeholder is then the name that is taken, again whatever the letter case, and "Anna" is
  // free.
  set_column(id, "name", std::vector<std::uint8_t>{1, 2, 3});
  EXPECT_EQ(message(create("naam niet beschikbaar")), std::string(s::kDuplicateName));
  EXPECT_TRUE(create("Anna"));
}

TEST_F(AccountCreate, RefusedWhileAnotherAccountIsUnlockedWhichStaysOpen) {
  auto first = create("Anna");
  ASSERT_TRUE(first);
  EXPECT_EQ(message(create("Bram")), std::string(s::kLockCurrentFirstToAdd));
  ASSERT_TRUE(session_open());
  // The same token shows that the refused creation neither closed nor replaced the first session.
  EXPECT_EQ(vault().session->token, (*first)["sessionToken"].get<std::string>());
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
}

TEST_F(AccountCreate, TheHundredAndFirstProfileIsRefusedChildrenIncluded) {
  {
    auto& c = vault().connection;
    // Each odd profile becomes the child of the even one before it, so 1 belongs to 0 and 99 to
    // 98. That gives 50 children among the 100 rows, and the refusal below shows that they count
    // towards the limit. The prefix of 24 characters, 12 digits and the closing zero fill the 37
    // bytes exactly.
    for (int i = 0; i < 100; ++i) {
      char id[37];
      std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
      tessaryn::testing::insert_profile(c, id);
      if (i % 2 == 1) {
        auto s = c.prepare("INSERT INTO child_profiles(child_id,parent_id,member_id,key_wrap) VALUES(?,?,?,X'00')");
        ASSERT_TRUE(s);
        char parent[37];
        std::snprintf(parent, sizeof parent, "00000000-0000-4000-8000-%012d", i - 1);
        ASSERT_TRUE(s->bind_text(1, id).ok() && s->bind_text(2, parent).ok() && s->bind_text(3, id).ok());
        ASSERT_TRUE(s->step());
      }
    }
  }
  EXPECT_EQ(message(create("Anna")), std::string(s::kTooManyAccounts));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 100);
}

TEST_F(AccountCreate, AFailedBirthDateWriteLeavesNoAccountAndNoSession) {
  // ABORT undoes only the failing statement and leaves an open transaction open. Creation must
  // therefore roll back itself, or the last check would find the connection still in a
  // transaction.
  ASSERT_TRUE(vault().connection
                  .exec("CREATE TRIGGER refuse_records BEFORE INSERT ON profile_records "
                        "BEGIN SELECT RAISE(ABORT,'full'); END;")
                  .ok());
  EXPECT_EQ(message(create("Anna")), std::string(sentences::kRecordWriteFailed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
  EXPECT_FALSE(session_open());
  EXPECT_FALSE(vault().connection.in_transaction());
}

TEST_F(AccountCreate, ADatabaseErrorOnInsertStoresNothing) {
  // The other write fails here, that of the profile itself, and it has its own sentence.
  ASSERT_TRUE(vault().connection
                  .exec("CREATE TRIGGER refuse_profiles BEFORE INSERT ON profiles "
                        "BEGIN SELECT RAISE(ABORT,'no'); END;")
                  .ok());
  EXPECT_EQ(message(create("Anna")), std::string(s::kAccountNotCreated));
  EXPECT_FALSE(session_open());
  EXPECT_EQ(count("SELECT COUNT(*) FROM profile_records"), 0);
}

TEST_F(AccountCreate, ARefusedDerivationStoresNothing) {
  kdf.refuse = true;
  EXPECT_EQ(message(create("Anna")), std::string(s::kDerivationFailed));
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 0);
  EXPECT_FALSE(session_open());
}

TEST_F(AccountCreate, PassesTheOperationGuardFirst) {
  auto request = lifecycle::open_close_request(lifecycle, "quit");
  ASSERT_TRUE(request) << request.error().message;
  // Every argument is invalid, so any check that ran before the guard would show its own sentence
  // instead.
  const std::string refused = message(create("", "x", "y", "no date"));
  EXPECT_EQ(refused, "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.");
}

TEST_F(AccountCreate, AnUnusableLockAnswersItsSentence) {
  state.vault.lock()->mark_broken();
  // The input is valid, so the answer can come only from the broken vault lock.
  EXPECT_EQ(message(create("Anna")), std::string(sentences::kStorageUnavailable));
}

}  // namespace
}  // namespace tessaryn::vault
