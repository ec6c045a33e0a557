// The second parent: creation with its refusals, the unlock into the owner's administration, and the
// withdrawal with what it does to an open session and a later unlock.
#include <gtest/gtest.h>

#include <string>

#include "household/household_commands.h"
#include "household/sentences.h"
#include "vault/account_sentences.h"
#include "vault/record_store.h"
#include "vault/sentences.h"
#include "account_test_support.h"

namespace tessaryn::testing {
namespace {

namespace hs = household::sentences;
using json = nlohmann::ordered_json;

// The tests match this as a prefix only: rfind(kMarker, 0) gives 0 just when the message starts
// with it, so the text after the colon may differ.
constexpr const char* kMarker = "TESSARYN_HOUSEHOLD_ACCESS_CHANGED: ";

// Every test starts with one account, Olga, whose session is still open. The services are built
// from members of the base fixture, which exist before this member is initialised.
struct SecondParent : AccountFixture {
  household::FamilyServices services{state, lifecycle, kdf, fx.clock};
  // A token belongs to one unlock. A test that locks the owner and unlocks her again must store
  // the new token here before it calls invite() without a token.
  std::string owner_token;
  std::string owner_id;

  void SetUp() override {
    auto created = create("Olga");
    ASSERT_TRUE(created) << created.error().message;
    owner_token = (*created)["sessionToken"].get<std::string>();
    owner_id = (*created)["activeAccount"]["id"].get<std::string>();
  }

  // The defaults satisfy every rule, so a test changes only the argument it is about. A null token
  // means the owner's current one.
  Result<json> invite(std::string name, std::string birth = "1985-01-01", std::string password = "tweede ouder pw",
                      std::string pin = "975310", const std::string* token = nullptr) {
    // The fields are filled by position, and the birth date comes last here although it is the
    // second parameter of invite().
    const household::NewParent p{std::move(name), vault::SecretText(std::move(password)),
                                 vault::SecretText(std::move(pin)), std::move(birth)};
    return household::household_parent_create(services, token ? *token : owner_token, p);
  }
  // The new second parent's id out of the overview.
  std::string invited(const std::string& name) {
    // A failed creation is recorded and gives an empty id instead of stopping the test, so a
    // caller that can't go on without the id has to check for empty.
    auto r = invite(name);
    EXPECT_TRUE(r) << r.error().message;
    return r ? (*r)["parents"].back()["accountId"].get<std::string>() : std::string();
  }
};

TEST_F(SecondParent, UnlocksIntoTheOwnersAdministration) {
  auto overview = invite("  Sam  ");
  ASSERT_TRUE(overview) << overview.error().message;
  ASSERT_EQ((*overview)["parents"].size(), 1u);
  const std::string sam = (*overview)["parents"][0]["accountId"];
  EXPECT_EQ((*overview)["parents"][0]["name"], "Sam") << "stored without the blanks";
  EXPECT_EQ((*overview)["parents"][0]["active"], true);
  // One active second parent fills the only slot, so the overview stops offering the invitation.
  EXPECT_EQ((*overview)["canInvite"], false);
  EXPECT_EQ((*overview)["activity"].back()["action"], "parent.invited");
  EXPECT_EQ(plain_column(sam, "failures"), vault::serialize_failures({}));

  // The birth date lives in the owner's administration.
  auto birth = vault::read_profile_record(vault(), *vault().session, "__local_age_v1/" + sam);
  // Two layers are checked: the read succeeded, and a record was there. Only then does the double
  // dereference give the text.
  ASSERT_TRUE(birth && *birth);
  EXPECT_EQ(**birth, "1985-01-01");

  // The vault holds one session at a time, so the owner's is closed before Sam opens one with the
  // PIN.
  ASSERT_TRUE(lock(owner_token));
  auto opened = unlock(sam, "975310", "pin");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)["activeAccount"]["id"], sam);
  EXPECT_EQ((*opened)["household"]["ownerId"], owner_id);
  EXPECT_EQ((*opened)["household"]["actorId"], sam);
  EXPECT_EQ((*opened)["ageProfile"]["birthDate"], "1985-01-01");
  // The session separates whose administration is open (scope) from who is working in it (actor).
  // For a second parent these are two different ids.
  const vault::Session& s = *vault().session;
  EXPECT_EQ(s.scope.id, owner_id);
  ASSERT_TRUE(s.actor);
  EXPECT_EQ(s.actor->id, sam);

  // Owner-only actions from the second parent's session.
  const std::string token = (*opened)["sessionToken"];
  // Sam already fills the slot, so this call would also fail for want of one. Getting the owner
  // sentence shows that the role is checked first.
  EXPECT_EQ(message(invite("Noor", "1985-01-01", "tweede ouder pw", "975310", &token)), std::string(hs::kOwnerOnlyInvite));
  EXPECT_EQ(message(household::household_parent_revoke(services, token, sam)), std::string(hs::kOwnerOnlyRevoke));
}

// Each row breaks one rule and leaves the other values valid. The "same values" row uses twelve
// digits, which pass both as password and as PIN, so only their being equal is left to refuse.
TEST_F(SecondParent, CreationRefusalsBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string who, birth, password, pin;
    std::string_view expected;
  } cases[] = {
      {"weak password", "Sam", "1985-01-01", "kort", "975310", vault::account_sentences::kPasswordRule},
      {"same values", "Sam", "1985-01-01", "123456789012", "123456789012", vault::account_sentences::kCredentialsEqual},
      {"no date", "Sam", "1985-13-01", "tweede ouder pw", "975310", hs::kBirthDateInvalid},
      {"one day short of 18", "Sam", "2006-06-16", "tweede ouder pw", "975310", hs::kAdultParentOnly},
      {"blank name", " \t", "1985-01-01", "tweede ouder pw", "975310", hs::kParentNameRule},
      {"81 characters", std::string(81, 'x'), "1985-01-01", "tweede ouder pw", "975310", hs::kParentNameRule},
      {"tab inside", "Sa\tm", "1985-01-01", "tweede ouder pw", "975310", hs::kParentNameRule},
      {"OLGA", "OLGA", "1985-01-01", "tweede ouder pw", "975310", hs::kParentNameOrRoom},
      {"olga", "olga", "1985-01-01", "tweede ouder pw", "975310", hs::kParentNameOrRoom},
  };
  for (const auto& c : cases) EXPECT_EQ(message(invite(c.who, c.birth, c.password, c.pin)), c.expected) << c.name;
  // Counted after all the refusals together: only the owner's profile exists and no link row was
  // left behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM profiles"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM household_links"), 0);

  // Exactly 18 today, and 80 characters of two bytes each.
  std::string long_name;
  // The name is 80 characters but 160 bytes. It is accepted while 81 times 'x' is refused, so the
  // limit counts characters and not bytes.
  for (int i = 0; i < 80; ++i) long_name += "\xC3\xA9";
  auto r = invite(long_name, "2006-06-15");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["parents"][0]["name"], long_name);
}

TEST_F(SecondParent, OnlyAsciiLettersCompareWithoutCase) {
  ASSERT_TRUE(lock(owner_token));
  // This name differs from the one invited below only in the case of its first letter, bytes C3 89
  // against C3 A9. "OLGA" clashes with "Olga", but this pair must not.
  make_locked_account("\xC3\x89mile");  // Émile
  auto reopened = unlock(owner_id, kPassword, "password");
  ASSERT_TRUE(reopened);
  owner_token = (*reopened)["sessionToken"];
  EXPECT_EQ(message(invite("\xC3\xA9mile")), "ok");  // émile
}

TEST_F(SecondParent, OneSecondParentAndAHundredAccountsAtMost) {
  // With the owner, 99 fillers make exactly 100 profiles. Each id is 24 fixed characters plus 12
  // padded digits, 36 in all, and the buffer has one more for the terminator.
  for (int i = 0; i < 99; ++i) {
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    insert_profile(vault().connection, id);
  }
  // A full vault gives the same sentence as a name that is taken.
  EXPECT_EQ(message(invite("Sam")), std::string(hs::kParentNameOrRoom));
  // Removing the fillers makes room again, so the next refusal can only come from the occupied
  // slot.
  ASSERT_TRUE(vault().connection.exec("DELETE FROM profiles WHERE id LIKE '00000000-%'").ok());
  ASSERT_FALSE(invited("Sam").empty());
  EXPECT_EQ(message(invite("Noor")), std::string(hs::kNoParentSlot));
}

TEST_F(SecondParent, WithdrawalEndsTheAccessForGood) {
  const std::string sam = invited("Sam");
  // The owner can't withdraw her own access, and the sentence is the one a second parent gets for
  // trying to revoke.
  EXPECT_EQ(message(household::household_parent_revoke(services, owner_token, owner_id)), std::string(hs::kOwnerOnlyRevoke));

  ASSERT_TRUE(lock(owner_token));
  auto opened = unlock(sam, "tweede ouder pw", "password");
  ASSERT_TRUE(opened);
  const std::string sam_token = (*opened)["sessionToken"];

  // The owner withdraws while Sam's session is still open (installed again afterwards for the test).
  vault::Session sam_session = std::move(*vault().session);
  // Moving the session out leaves a moved-from object behind in the vault. The reset empties the
  // place before the owner unlocks.
  vault().session.reset();
  auto owner = unlock(owner_id, kPassword, "password");
  ASSERT_TRUE(owner);
  owner_token = (*owner)["sessionToken"];
  auto revoked = household::household_parent_revoke(services, owner_token, sam);
  ASSERT_TRUE(revoked) << revoked.error().message;
  // The withdrawn parent stays in the list as inactive, while the slot is free again.
  EXPECT_EQ((*revoked)["parents"][0]["active"], false);
  EXPECT_EQ((*revoked)["canInvite"], true);
  EXPECT_EQ((*revoked)["activity"].back()["action"], "parent.revoked");
  EXPECT_EQ(message(household::household_parent_revoke(services, owner_token, sam)), std::string(hs::kNoActiveAccess));
  // The query returns a length, not a number of rows: no bytes of the wrapped key may remain in
  // the link.
  EXPECT_EQ(count("SELECT length(key_wrap) FROM household_links"), 0);

  vault().session.emplace(std::move(sam_session));
  // Sam's old token and session are both back in place, so the refusal comes from the withdrawal
  // and not from a missing session.
  EXPECT_EQ(message(household::household_info_command(state, sam_token)).rfind(kMarker, 0), 0u);
  vault().session.reset();
  // The password is still the right one. The sentence must name the withdrawn access, not a wrong
  // password.
  EXPECT_EQ(message(unlock(sam, "tweede ouder pw", "password")), std::string(hs::kHouseholdAccessRevoked));
}

TEST_F(SecondParent, TheKeyWrapNeedsTheSecondParentsOwnKey) {
  const std::string sam = invited("Sam");
  ASSERT_TRUE(lock(owner_token));
  // The wrap moved to another link row no longer opens: the associated data names the actor.
  const std::string other = make_locked_account("Noor");
  // Copies Sam's link row and changes the actor id to the other account, keeping the owner and the
  // wrapped key bytes.
  ASSERT_TRUE(vault().connection.exec(("INSERT INTO household_links SELECT '" + other +
                                       "',owner_id,key_wrap,1,created_at FROM household_links WHERE actor_id='" + sam + "'")
                                          .c_str())
                  .ok());
  EXPECT_EQ(message(unlock(other, kPassword, "password")), std::string(vault::sentences::kBlobForeign));
  // A failed unwrap must not leave a half-opened session behind.
  EXPECT_FALSE(session_open());
  // The original row still opens, so the failure above belongs to the copy and not to a damaged
  // wrap.
  EXPECT_EQ(message(unlock(sam, "tweede ouder pw", "password")), "ok");
}

}  // namespace
}  // namespace tessaryn::testing
