/*
 * Checks the standard and URL-safe Base64 encoders and decoders against fixed vectors, and checks
 * that each decoder refuses spellings its encoder would not produce. The helper b views a text as
 * bytes without copying, so the text must outlive the call.
 */
#include <gtest/gtest.h>

#include "common/base64.h"

namespace tessaryn::common {
namespace {

std::span<const std::uint8_t> b(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(Base64, EncodesTheStandardVectorsBothWays) {
  struct Case { const char* plain; const char* standard; const char* url; };
  // The last row is the bits 11111011 11111111 10111111, in sixes 62 63 62 63, the two values
  // whose characters differ between the alphabets.
  const Case cases[] = {
      {"", "", ""},           {"f", "Zg==", "Zg"},         {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"}, {"foob", "Zm9vYg==", "Zm9vYg"}, {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"}, {"\xfb\xff\xbf", "+/+/", "-_-_"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(b(c.plain)), c.standard) << c.plain;
    EXPECT_EQ(base64url_encode(b(c.plain)), c.url) << c.plain;
    auto s = base64_decode(c.standard);
    auto u = base64url_decode(c.url);
    auto secret = base64_decode_secret(c.standard);
    ASSERT_TRUE(s && u && secret) << c.plain;
    EXPECT_EQ(std::string(s->begin(), s->end()), c.plain);
    EXPECT_EQ(std::string(u->begin(), u->end()), c.plain);
    EXPECT_EQ(secret->view(), c.plain);
  }
}

TEST(Base64, ThirtyTwoBytesGiveFortyThreeUrlCharacters) {
  std::vector<std::uint8_t> raw(32, 0xAB);
  EXPECT_EQ(base64url_encode(raw).size(), 43u);
}

TEST(Base64, DecodersRefuseOtherSpellings) {
  // In Zh== the h is 33, binary 100001, so the four leftover bits are not all zero; Zg== is the
  // one accepted spelling of f.
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9", "Zm9v=", "Zm-v", "Zm_v", "Zm9v\n", "=Zm9"}) {
    EXPECT_FALSE(base64_decode(bad)) << bad;
    EXPECT_FALSE(base64_decode_secret(bad)) << bad;
  }
  for (const char* bad : {"Zg==", "Zh", "Z", "Zm+v", "Zm/v", "Zm9v=", "Zm 9"})
    EXPECT_FALSE(base64url_decode(bad)) << bad;
}

}  // namespace
}  // namespace tessaryn::common
