// The one place the real derivation runs: 64 MiB and three passes per call.
#include <gtest/gtest.h>
#include <sodium.h>

#include "account_test_support.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) out += {digits[b >> 4], digits[b & 15]};
  return out;
}

TEST(AccountArgon2, TheLibraryIsTheReferenceAlgorithmAtSixtyFourMebibytesAndOneLane) {
  ASSERT_GE(sodium_init(), 0);
  // The reference implementation's own vector (t=2, m=65,536 KiB, p=1, "password"/"somesalt").
  EXPECT_EQ(crypto_pwhash_str_verify("$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$CTFhFdXPJO1aFaMaO6Mm5c8y7cJHAph8ArZWb2GRPPc",
                                     "password", 8),
            0);
}

TEST(AccountArgon2, TheDerivationIsPinned) {
  std::array<std::uint8_t, 16> salt{};
  for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i);
  const std::string credential = "correct horse battery";
  auto key = Argon2idDerivation().derive(tessaryn::testing::bytes_of(credential), salt);
  ASSERT_TRUE(key) << key.error().message;
  // Recorded once; any change of the parameters, the salt handling or the input bytes moves it, and every
  // stored account would stop opening.
  EXPECT_EQ(hex(key->span()), "904b42492da04031a468a6d1d51689848c15e5c88d8587b0186dce574b8c4bcc");
  // Three passes, not two: the same input through two passes gives another key.
  auto two = argon2id13_64mib(tessaryn::testing::bytes_of(credential), salt, 2);
  ASSERT_TRUE(two);
  EXPECT_NE(hex(two->span()), hex(key->span()));
  EXPECT_FALSE(Argon2idDerivation().derive(tessaryn::testing::bytes_of(credential), std::span(salt).first(15)));
}

struct AccountArgon2Accounts : tessaryn::testing::AccountFixture {};

TEST_F(AccountArgon2Accounts, CreateLockAndUnlockWithTheRealParameters) {
  const Argon2idDerivation argon2;
  const NewAccount account{"Anna", SecretText(tessaryn::testing::kPassword), SecretText(tessaryn::testing::kPin),
                           tessaryn::testing::kAdultBirthDate};
  auto created = local_account_create(lifecycle, state, argon2, fx.clock, account);
  ASSERT_TRUE(created) << created.error().message;
  const std::string id = (*created)["activeAccount"]["id"];
  ASSERT_TRUE(lock((*created)["sessionToken"]));
  EXPECT_EQ(tessaryn::testing::message(
                local_account_unlock(lifecycle, state, argon2, id, SecretText("024681"), "pin")),
            "Het wachtwoord of de pincode klopt niet.");
  auto opened = local_account_unlock(lifecycle, state, argon2, id, SecretText(tessaryn::testing::kPin), "pin");
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_EQ((*opened)["activeAccount"]["id"], id);
  // The cheap derivation cannot open what Argon2id wrapped.
  ASSERT_TRUE(lock((*opened)["sessionToken"]));
  EXPECT_FALSE(unlock(id, tessaryn::testing::kPassword, "password"));
}

}  // namespace
}  // namespace tessaryn::vault
