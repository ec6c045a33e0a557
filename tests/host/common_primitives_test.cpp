/*
 * Exercises small building blocks: random version 4 UUIDs, time in whole seconds, AES-256-GCM,
 * byte buffers that wipe themselves and JSON parsing that refuses repeated keys. Rounding of time
 * is tested on a clock the test sets, while ids, keys and nonces come from the system random
 * source and are judged by their properties. The buffer test plugs in an allocator that records in
 * one static list whether each block was zero at release, so that list must be emptied before the
 * run.
 */
#include <gtest/gtest.h>

#include "common/json_unique.h"

#include <algorithm>
#include <array>
#include <set>

#include "common/clock.h"
#include "common/crypto.h"
#include "common/random.h"
#include "common/secure_bytes.h"
#include "common/uuid.h"

namespace tessaryn::common {
namespace {

using std::chrono::system_clock;

TEST(Uuid, NewIdsAreVersionFourLowerCaseAndDistinct) {
  SystemRandom random;
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::string id = new_uuid_v4(random);
    ASSERT_EQ(id.size(), 36u);
    EXPECT_TRUE(is_uuid(id)) << id;
    EXPECT_EQ(id[14], '4') << id;
    // The top two bits of this digit are the variant 10, which leaves 1000 to 1011, so 8, 9, a or
    // b.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    EXPECT_EQ(id.find_first_of("ABCDEF"), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(Uuid, RecognisesOnlyTheHyphenatedForm) {
  EXPECT_TRUE(is_uuid("0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d"));
  EXPECT_TRUE(is_uuid("0B7C6F2E-3D4A-4B8E-9C1D-2E3F4A5B6C7D"));
  for (const char* bad : {"", "0b7c6f2e3d4a4b8e9c1d2e3f4a5b6c7d", "0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7", 
                          "0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7dd", "0b7c6f2e-3d4a-4b8e-9c1d_2e3f4a5b6c7d",
                          "0b7c6f2g-3d4a-4b8e-9c1d-2e3f4a5b6c7d", "{0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d}"})
    EXPECT_FALSE(is_uuid(bad)) << bad;
}

TEST(Clock, UnixNowRoundsDownAndStopsAtNineteenSeventy) {
  struct Case { std::chrono::nanoseconds since_epoch; std::int64_t expected; };
  const Case cases[] = {
      {std::chrono::seconds(-86400), 0},
      {std::chrono::milliseconds(-500), 0},
      {std::chrono::nanoseconds(0), 0},
      {std::chrono::milliseconds(1999), 1},
      {std::chrono::seconds(1'700'000'000) + std::chrono::nanoseconds(999'999'999), 1'700'000'000},
  };
  ManualClock clock;
  for (const auto& c : cases) {
    // The cast to the clock's own duration may drop digits finer than its tick, but no case
    // depends on them: 999,999,999 ns still falls short of the next second.
    clock.set(system_clock::time_point(std::chrono::duration_cast<system_clock::duration>(c.since_epoch)));
    EXPECT_EQ(unix_now(clock), c.expected) << c.since_epoch.count();
  }
}

TEST(Clock, SystemClockIsTheWallClock) {
  SystemClock clock;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
  // A second may turn over between the two readings, so a difference of one is allowed.
  EXPECT_LE(std::abs(unix_now(clock) - now), 1);
}

TEST(AesGcm, RoundTripsInPlaceAndRefusesAnyChange) {
  SystemRandom random;
  const SecureBytes key = random.bytes(32);
  std::array<std::uint8_t, 12> nonce{};
  random.fill(nonce);
  const std::string aad = "purpose";
  const auto a = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(aad.data()), aad.size());
  std::string text = "Huur en boodschappen: € 1.234,56";
  std::vector<std::uint8_t> buf(text.begin(), text.end());
  std::array<std::uint8_t, 16> tag{};
  // Input and output are the same buffer, so encryption must work in place; the tag goes to its
  // own 16 bytes.
  ASSERT_TRUE(aes256gcm_encrypt(key.span(), nonce, a, buf, buf, tag));
  EXPECT_NE(std::string(buf.begin(), buf.end()), text);

  // The change is made in a copy, because the untouched ciphertext is decrypted further down with
  // the same tag.
  std::vector<std::uint8_t> tampered = buf;
  tampered[3] ^= 1;
  std::vector<std::uint8_t> out(buf.size(), 0);
  EXPECT_FALSE(aes256gcm_decrypt(key.span(), nonce, a, tampered, tag, out));
  EXPECT_EQ(out, std::vector<std::uint8_t>(buf.size(), 0)) << "a refused plaintext must be wiped";

  ASSERT_TRUE(aes256gcm_decrypt(key.span(), nonce, a, buf, tag, buf));
  EXPECT_EQ(std::string(buf.begin(), buf.end()), text);

  EXPECT_FALSE(aes256gcm_encrypt(key.span().first(31), nonce, a, buf, buf, tag)) << "short key";
  EXPECT_FALSE(aes256gcm_encrypt(key.span(), std::span(nonce).first(11), a, buf, buf, tag)) << "short nonce";
}

}  // namespace
}  // namespace tessaryn::common

namespace tessaryn::common {
namespace {

// An allocator that notes whether each block it takes back still held anything but zeros.
struct ReleasedBlocks {
  // Static, because the container makes its own allocator object and the test has no handle on it.
  static inline std::vector<bool> clean;
};
template <typename T>
struct NotingAllocator {
  using value_type = T;
  NotingAllocator() = default;
  // Containers may rebind an allocator to another element type, which needs this conversion; there
  // is no state to carry over.
  template <typename U>
  NotingAllocator(const NotingAllocator<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    // The bytes must be read before the block is freed; reading them afterwards would be
    // undefined.
    ReleasedBlocks::clean.push_back(std::all_of(bytes, bytes + n * sizeof(T), [](unsigned char c) { return c == 0; }));
    std::allocator<T>().deallocate(p, n);
  }
  // Equal allocators may free each other's blocks, which lets a move assignment take over the
  // block instead of copying it.
  bool operator==(const NotingAllocator&) const { return true; }
};

TEST(SecureBytes, EveryBlockItGivesBackIsWiped) {
  using Noted = BasicSecureBytes<NotingAllocator<std::uint8_t>>;
  ReleasedBlocks::clean.clear();
  {
    Noted kept(std::string_view("geheim-1"));
    Noted replaced(std::string_view("geheim-2"));
    replaced = std::move(kept);                 // the old bytes of `replaced` go
    Noted moved(std::move(replaced));           // the bytes travel, nothing is given back
    moved.resize_down(3);                       // the tail is wiped where it stays
    Noted cut(std::string_view("geheim-3"));
    cut.wipe();
  }
  // Three blocks are released: the old one of replaced, the one that travelled from kept to moved,
  // and that of cut. The comparison covers the count as well as the zeros, so a move that copied
  // would add an entry.
  EXPECT_EQ(ReleasedBlocks::clean, std::vector<bool>({true, true, true})) << "each released block must be all zeros";
}

TEST(JsonUniqueKeys, RefusesARepeatedKeyAtAnyDepthAndWhatIsNoJson) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"a":1,"b":{"a":2}})", true},   // the same name in another object is no repeat
      {R"([{"a":1},{"a":2}])", true},
      {R"({"a":1,"a":2})", false},
      {R"({"x":{"b":1,"b":1}})", false},
      {R"([{"k":[{"z":0,"z":0}]}])", false},
      {R"({"a":)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_json_unique_keys(c.text).has_value(), c.accepted) << c.text;
}

}  // namespace
}  // namespace tessaryn::common
