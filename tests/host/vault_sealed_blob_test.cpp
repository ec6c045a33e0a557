/*
 * Pins down the stored form of sealed blobs and the associated data that ties each one to an
 * account and a purpose. The fixture seals text under a random key; the tests then change the
 * blob, the key or the associated data and check which of two messages open_blob returns. Blobs
 * that are too short or carry another version byte give kInvalid, while failed authentication
 * gives kForeign. The last test fixes the lengths and exact text of the associated data, since
 * sealing and opening must build identical bytes.
 */
#include "vault/sealed_blob.h"

#include <gtest/gtest.h>

#include <set>

#include "vault/associated_data.h"
#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::bytes_of;
using tessaryn::testing::kAccountX;
using tessaryn::testing::kAccountY;

const std::string kInvalid(sentences::kBlobInvalid);
const std::string kForeign(sentences::kBlobForeign);

// gtest builds a new fixture for every test, so keys are not shared between tests. random must
// stay declared before key, whose initializer draws from it.
struct Blobs : ::testing::Test {
  common::SystemRandom random;
  SecureBytes key = random.bytes(32);
  std::vector<std::uint8_t> seal(std::string_view plain, const Aad& aad) {
    auto b = seal_blob(random, key.span(), bytes_of(plain), aad);
    EXPECT_TRUE(b) << b.error().message;
    return std::move(b).value();
  }
};

TEST_F(Blobs, LayoutIsVersionNonceCiphertextTag) {
  const auto empty = seal("", record_aad(kAccountX, "k"));
  // An empty text leaves just the overhead: 1 version byte, 12 nonce bytes and a 16-byte tag, 29
  // in all.
  ASSERT_EQ(empty.size(), 29u);
  EXPECT_EQ(empty[0], 0x01);
  auto opened = open_blob(key.span(), empty, record_aad(kAccountX, "k"));
  ASSERT_TRUE(opened) << opened.error().message;
  EXPECT_TRUE(opened->empty());

  const auto a = seal("gelijk", record_aad(kAccountX, "k"));
  const auto b = seal("gelijk", record_aad(kAccountX, "k"));
  EXPECT_EQ(a.size(), 6u + 29u);
  // Bytes 1 to 12 are the nonce. Sealing the same text twice under one key must give different
  // nonces, or equal texts would be recognisable and the cipher's guarantees would be lost.
  EXPECT_NE(std::vector(a.begin() + 1, a.begin() + 13), std::vector(b.begin() + 1, b.begin() + 13)) << "fresh nonce";
  EXPECT_NE(a, b);
  for (const auto* blob : {&a, &b}) {
    auto o = open_blob(key.span(), *blob, record_aad(kAccountX, "k"));
    ASSERT_TRUE(o);
    EXPECT_EQ(o->view(), "gelijk");
  }
}

// The expected message depends on how far open_blob gets. The plaintext has 13 characters, so the
// good blob has 42 bytes: version at 0, nonce at 1 to 12, ciphertext at 13 to 25 and tag at 26 to
// 41.
TEST_F(Blobs, TamperedBlobsAreRefusedWithTheirSentence) {
  const Aad aad = record_aad(kAccountX, "zantorilek.public.proef.v1");
  const auto good = seal("{\"version\":1}", aad);
  struct Case { std::string name; std::vector<std::uint8_t> blob; std::string sentence; };
  std::vector<Case> cases;
  // Works on a copy and inverts the top bit of one byte, so every case starts from the same good
  // blob.
  auto flipped = [&](std::size_t at) { auto b = good; b[at] ^= 0x80; return b; };
  cases.push_back({"version byte 2", [&] { auto b = good; b[0] = 0x02; return b; }(), kInvalid});
  cases.push_back({"version byte 0", [&] { auto b = good; b[0] = 0x00; return b; }(), kInvalid});
  cases.push_back({"nonce first byte", flipped(1), kForeign});
  cases.push_back({"nonce last byte", flipped(12), kForeign});
  cases.push_back({"ciphertext first byte", flipped(13), kForeign});
  // 42 - 17 = 25 is the last ciphertext byte, and 42 - 16 = 26 in the next case is the first tag
  // byte.
  cases.push_back({"ciphertext last byte", flipped(good.size() - 17), kForeign});
  cases.push_back({"tag first byte", flipped(good.size() - 16), kForeign});
  cases.push_back({"tag last byte", flipped(good.size() - 1), kForeign});
  cases.push_back({"truncated to 28 bytes", std::vector(good.begin(), good.begin() + 28), kInvalid});
  // 41 bytes still exceed the minimum of 29, so the length check passes and it is the shifted tag
  // that fails authentication.
  cases.push_back({"one byte short", std::vector(good.begin(), good.end() - 1), kForeign});
  cases.push_back({"one byte added", [&] { auto b = good; b.push_back(0); return b; }(), kForeign});
  cases.push_back({"empty", {}, kInvalid});
  // This has exactly the minimum length, so only the version byte can cause the kInvalid answer.
  std::vector<std::uint8_t> v2(29, 0);
  v2[0] = 0x02;
  cases.push_back({"29 bytes with version 2", v2, kInvalid});
  for (const auto& c : cases) {
    auto r = open_blob(key.span(), c.blob, aad);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, c.sentence) << c.name;
  }
}

// Each case changes the key or one part of the associated data, and all must give the same
// message, so a caller cannot tell which part was wrong. Even a 31-byte key is reported this way
// when opening, unlike when sealing.
TEST_F(Blobs, ABlobOpensOnlyForItsOwnerKeyAndPurpose) {
  const auto record = seal("tekst", record_aad(kAccountX, "A"));
  const auto wrap = seal("sleutel", account_wrap_aad(kAccountX, "password"));
  const SecureBytes other_key = random.bytes(32);
  // Cases hold a span and a pointer rather than copies, so other_key, record and wrap must outlive
  // the array.
  struct Case { const char* name; std::span<const std::uint8_t> key; const std::vector<std::uint8_t>* blob; Aad aad; };
  const Case cases[] = {
      {"record under another key", key.span(), &record, record_aad(kAccountX, "B")},
      {"record of another account", key.span(), &record, record_aad(kAccountY, "A")},
      {"record as account wrap", key.span(), &record, account_wrap_aad(kAccountX, "A")},
      {"record under another data key", other_key.span(), &record, record_aad(kAccountX, "A")},
      {"password wrap opened as pin", key.span(), &wrap, account_wrap_aad(kAccountX, "pin")},
      {"wrap of another account", key.span(), &wrap, account_wrap_aad(kAccountY, "password")},
      {"short key", key.span().first(31), &record, record_aad(kAccountX, "A")},
  };
  for (const auto& c : cases) {
    auto r = open_blob(c.key, *c.blob, c.aad);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, kForeign) << c.name;
  }
  // Both blobs still open with the right values, which shows that the refusals above came from the
  // changed inputs and not from bad blobs.
  EXPECT_TRUE(open_blob(key.span(), record, record_aad(kAccountX, "A")));
  EXPECT_TRUE(open_blob(key.span(), wrap, account_wrap_aad(kAccountX, "password")));
}

// Lengths on both sides of 32 are tried: a short key must not be padded, nor a 33-byte key cut
// down.
TEST_F(Blobs, SealingNeedsAThirtyTwoByteKey) {
  for (std::size_t n : {0, 16, 31, 33}) {
    SecureBytes k(n);
    auto r = seal_blob(random, k.span(), bytes_of("x"), record_aad(kAccountX, "k"));
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error().message, std::string(sentences::kSealFailed)) << n;
  }
}

TEST(AssociatedData, FixedPartsHaveTheirLengthsAndLabelsDiffer) {
  const std::string id = kAccountX;  // 36 characters
  // The fixed text takes 21 bytes, the account id 36 and the purpose 8, so 65 in total. The other
  // sums work the same way; the two household forms carry two ids, 72 bytes.
  EXPECT_EQ(account_wrap_aad(id, "password").size(), 21 + 36 + 8u);
  EXPECT_EQ(account_wrap_aad(id, "pin").size(), 21 + 36 + 3u);
  EXPECT_EQ(record_aad(id, "k").size(), 20 + 36 + 1u);
  EXPECT_EQ(child_wrap_aad(id, kAccountY).size(), 23 + 72u);
  EXPECT_EQ(household_wrap_aad(id, kAccountY).size(), 23 + 72u);
  // All four builders get the same inputs, so only their labels can keep the results apart. Two
  // equal results would merge in the set and bring its size below 4.
  const std::set<Aad> distinct{record_aad(id, "pin"), account_wrap_aad(id, "pin"), child_wrap_aad(id, "pin"),
                               household_wrap_aad(id, "pin")};
  EXPECT_EQ(distinct.size(), 4u);
  EXPECT_NE(record_aad(id, "ab"), record_aad(id, "ba"));
  // The format is stored data: a changed label would lock every existing record away.
  const Aad r = record_aad("p", "k");
  // The fixed text is 16 characters before the id, one separator and 3 at the end, which gives the
  // 20 used in the length check above.
  EXPECT_EQ(std::string(r.begin(), r.end()), "tessaryn:recordsp|k:v1");
}

}  // namespace
}  // namespace tessaryn::vault
