/*
 * Gives each test a folder of its own and builds a vault inside it without a session. VaultFixture
 * joins the folder, random source, clock and key protection, and make_vault combines these with a
 * newly opened database. Set-up failures in the classes throw, whereas insert_profile reports
 * through gtest. The remaining helpers convert between text and bytes and supply accounts.
 */
#pragma once
// Temporary folders, a user-protection key of their own and an open database for the store's tests.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/clock.h"
#include "common/random.h"
#include "common/sqlite.h"
#include "platform/user_protection.h"
#include "vault/desktop_state.h"
#include "vault/schema.h"

namespace tessaryn::testing {

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TESSARYN_TEST_TMP");
    // An unset or empty variable falls back to the system's temporary folder.
    std::filesystem::path root = base && *base ? base : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(root);
    std::string pattern = (root / "vault-XXXXXX").string();
    // mkdtemp replaces the six X characters in the buffer itself, so pattern must be writable and
    // holds the real name only afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload reports errors without throwing; an exception leaving a destructor
    // would end the test program.
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// This is a view without a copy, so the text must outlive the span. text_of does copy.
inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string text_of(std::span<const std::uint8_t> b) { return {b.begin(), b.end()}; }

inline const char* kAccountX = "0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d";
inline const char* kAccountY = "1c8d7a3f-4e5b-4c9f-8d2e-3f4a5b6c7d8e";

// A data directory with its database, a user key outside it, and a settable clock.
struct VaultFixture {
  // Declaration order matters: protection is built from dir and random, so both must come before
  // it.
  TempDir dir;
  common::SystemRandom random;
  common::ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000))};
  platform::UserProtection protection{dir.path() / "config" / "nl.quorvantis.tessaryn" / "user-protection.key",
                                      random};

  std::filesystem::path database_file() const { return dir.path() / "data" / vault::kDatabaseFileName; }

  common::sqlite::Connection open_database() {
    // SQLite creates a missing database file but not its folder.
    std::filesystem::create_directories(dir.path() / "data");
    auto c = vault::open_vault_database(database_file());
    if (!c) throw std::runtime_error(c.error().message);
    return std::move(c).value();
  }

  vault::VaultState make_vault() {
    // The vault starts without a session, and each call opens another connection to the same file.
    return vault::VaultState{std::nullopt, vault::Device{"a0b1c2d3-e4f5-4a6b-8c7d-8e9f0a1b2c3d", SecureBytes(std::string_view("s"))},
                             open_database(), vault::VaultServices{random, clock, protection}};
  }
};

// The one-byte blobs only satisfy the NOT NULL columns and are shorter than any sealed blob;
// avatar is left out and becomes NULL. A failed ASSERT leaves only this function, so the calling
// test carries on.
inline void insert_profile(common::sqlite::Connection& c, std::string_view id) {
  auto s = c.prepare(
      "INSERT INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures) VALUES(?,X'00',0,X'00',X'00',X'00')");
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->bind_text(1, id).ok());
  ASSERT_TRUE(s->step());
}

inline vault::AccountSummary summary(std::string id, vault::AccountKind kind = vault::AccountKind::adult) {
  vault::AccountSummary a;
  a.id = std::move(id);
  a.name = "Test";
  a.kind = kind;
  return a;
}

}  // namespace tessaryn::testing
