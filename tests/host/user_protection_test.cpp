/*
 * Runs UserProtection against real key files in a temporary folder. Bytes sealed by protect must
 * come back through unprotect, and refused input must give one fixed sentence while the key files
 * stay as they were. A test picks a user by name, so two users differ only in their key path. The
 * first protect creates the key; unprotect on its own does not. Two tests go through
 * vault::dpapi_crypt, which picks the direction from a flag, and the last one checks how the key
 * path is derived, without touching the disk.
 */
#include "platform/user_protection.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <fstream>

#include "vault/data_protection.h"
#include "vault_test_support.h"

namespace tessaryn::platform {
namespace {

using tessaryn::testing::bytes_of;
using tessaryn::testing::TempDir;
using tessaryn::testing::text_of;

const std::string kFailed(kProtectionFailed);

std::string file_bytes(const std::filesystem::path& p) {
  // Stream iterators copy raw bytes without skipping whitespace. A file that cannot be opened
  // reads as an empty string, so callers must know that the file exists before they compare
  // contents.
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

mode_t mode_of(const std::filesystem::path& p) {
  // Zeroed first, so a failed stat reports mode 0 and not stack garbage.
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  // Drops the file type bits, so a plain 0600 or 0700 can be compared for files and folders alike.
  return st.st_mode & 0777;
}

struct Keys {
  TempDir dir;
  common::SystemRandom random;
  // Only builds the path. The folders below dir do not exist yet, so protect has to create them.
  std::filesystem::path key_file(const char* user) const {
    return dir.path() / user / ".config" / "nl.quorvantis.tessaryn" / "user-protection.key";
  }
};

TEST(UserProtection, RoundTripsAndCreatesAPrivateKeyOnFirstUse) {
  Keys k;
  ::umask(022);
  // Under umask 022 a default create would give 0644 for a file and 0755 for a folder. The 0600
  // and 0700 checked below therefore prove that the modes are set on purpose.
  UserProtection p(k.key_file("anna"), k.random);
  EXPECT_FALSE(std::filesystem::exists(p.key_file()));
  // The last text starts with a NUL, so its length is given. Without the 3 the view would end at
  // once and repeat the empty case.
  for (std::string_view plain : {std::string_view(""), std::string_view("Naam: Anna"), std::string_view("\0\1\2", 3)}) {
    auto sealed = p.protect(bytes_of(plain));
    ASSERT_TRUE(sealed) << sealed.error().message;
    EXPECT_EQ(sealed->size(), plain.size() + kProtectionOverhead);
    auto open = p.unprotect(*sealed);
    ASSERT_TRUE(open) << open.error().message;
    EXPECT_EQ(open->view(), plain);
  }
  EXPECT_EQ(std::filesystem::file_size(p.key_file()), 32u);
  EXPECT_EQ(mode_of(p.key_file()), 0600u);
  EXPECT_EQ(mode_of(p.key_file().parent_path()), 0700u);

  // A later start (a new object on the same file) uses the same key.
  UserProtection again(k.key_file("anna"), k.random);
  auto sealed = p.protect(bytes_of("blijft leesbaar"));
  ASSERT_TRUE(sealed);
  auto open = again.unprotect(*sealed);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->view(), "blijft leesbaar");
}

TEST(UserProtection, AnotherUsersKeyGivesTheSentenceAndChangesNothing) {
  Keys k;
  UserProtection anna(k.key_file("anna"), k.random);
  UserProtection bram(k.key_file("bram"), k.random);
  // With a key in place, the refusal below comes from the wrong key and not from a missing one,
  // which gives the same sentence.
  ASSERT_TRUE(bram.protect(bytes_of("bram's own")));  // bram has a key of his own
  auto sealed = anna.protect(bytes_of("alleen voor Anna"));
  ASSERT_TRUE(sealed);
  const auto before = *sealed;
  const std::string bram_key = file_bytes(k.key_file("bram"));

  auto r = bram.unprotect(*sealed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kFailed);
  EXPECT_EQ(*sealed, before);
  EXPECT_EQ(file_bytes(k.key_file("bram")), bram_key);
}

TEST(UserProtection, NoKeyOrADamagedKeyIsNeverReplaced) {
  Keys k;
  UserProtection anna(k.key_file("anna"), k.random);
  auto sealed = anna.protect(bytes_of("x"));
  ASSERT_TRUE(sealed);

  // Reading without a key does not make one: that would only hide the loss.
  UserProtection none(k.key_file("carla"), k.random);
  auto r = none.unprotect(*sealed);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, kFailed);
  EXPECT_FALSE(std::filesystem::exists(k.key_file("carla")));

  // A key file of the wrong length stays as it is, for protect as for unprotect.
  std::filesystem::create_directories(k.key_file("dirk").parent_path());
  { std::ofstream(k.key_file("dirk"), std::ios::binary) << "too short"; }
  UserProtection damaged(k.key_file("dirk"), k.random);
  // The nine bytes on disk are not the 32 of a real key. Replacing them would make everything
  // sealed under the lost key unreadable for good, so even protect has to refuse.
  auto p = damaged.protect(bytes_of("x"));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().message, kFailed);
  EXPECT_EQ(file_bytes(k.key_file("dirk")), "too short");
}

TEST(UserProtection, TamperedOrShortInputIsRefused) {
  Keys k;
  UserProtection p(k.key_file("anna"), k.random);
  auto sealed = p.protect(bytes_of("huishoudboekje"));
  ASSERT_TRUE(sealed);
  const std::vector<std::uint8_t> good = *sealed;
  struct Case { const char* name; std::vector<std::uint8_t> bytes; };
  std::vector<Case> cases;
  // Flips one bit at the start, at two places further in and in the last byte. Each case starts
  // from a new copy of the good bytes, so it holds exactly one fault.
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, std::size_t{15}, good.size() - 1}) {
    auto b = good;
    b[at] ^= 0x01;
    cases.push_back({"flipped byte", b});
  }
  cases.push_back({"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1)});
  cases.push_back({"28 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 28)});
  cases.push_back({"empty", {}});
  for (const auto& c : cases) {
    auto r = p.unprotect(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, kFailed) << c.name;
  }
}

TEST(UserProtection, FourGibibytesOrMoreAreTooLarge) {
  Keys k;
  UserProtection p(k.key_file("anna"), k.random);
  // 2^32 is 4294967296, the first length that no longer fits in 32 bits. The cast comes before the
  // shift because shifting a 32-bit int by 32 is undefined.
  const std::size_t size = std::size_t{1} << 32;
  // Reserves address space without filling memory: the pages are read-only and unbacked, so the
  // test needs no 4 GiB of RAM as long as the size is refused before the bytes are read.
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  const std::span<const std::uint8_t> huge(static_cast<const std::uint8_t*>(map), size);
  for (bool unprotect : {false, true}) {
    auto r = vault::dpapi_crypt(p, huge, unprotect);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Bestand is te groot.");
  }
  ::munmap(map, size);
  EXPECT_FALSE(std::filesystem::exists(p.key_file())) << "refused before any key work";
}

TEST(UserProtection, DpapiCryptFollowsItsFlag) {
  Keys k;
  UserProtection p(k.key_file("anna"), k.random);
  auto sealed = vault::dpapi_crypt(p, bytes_of("Anna"), false);
  ASSERT_TRUE(sealed);
  EXPECT_NE(sealed->view(), "Anna");
  auto open = vault::dpapi_crypt(p, sealed->span(), true);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->view(), "Anna");
}

TEST(UserProtection, KeyLivesInTheUsersConfigurationFolder) {
  EXPECT_EQ(user_protection_key_file("/x/cfg", "/home/a"), "/x/cfg/nl.quorvantis.tessaryn/user-protection.key");
  EXPECT_EQ(user_protection_key_file("", "/home/a"), "/home/a/.config/nl.quorvantis.tessaryn/user-protection.key");
  // A relative folder would depend on the working directory, so it counts as unset and the home
  // folder is used. If home is missing or relative too, there is no path at all.
  EXPECT_EQ(user_protection_key_file("relative", "/home/a"),
            "/home/a/.config/nl.quorvantis.tessaryn/user-protection.key");
  EXPECT_EQ(user_protection_key_file(nullptr, nullptr), std::nullopt);
  EXPECT_EQ(user_protection_key_file(nullptr, "relative"), std::nullopt);
}

}  // namespace
}  // namespace tessaryn::platform
