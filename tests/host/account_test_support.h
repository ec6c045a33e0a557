/*
 * Sets up one real vault in a temporary directory and drives the account commands against it,
 * replacing the derivation, the dialog and the clock with controllable doubles. The wrapper calls
 * share the same lifecycle and state, so a session opened by one call is what the next one meets.
 * Creating an account leaves its session open, and it has to be locked before an unlock can
 * succeed. The column helpers go past the commands straight to the profiles table, so a test can
 * check or damage what was stored.
 */
#pragma once
// A whole account setting for the account commands' tests: a data directory with its database and the
// family tables, the lifecycle, the shared slots, a cheap derivation, a scripted picture dialog and a
// clock that stands still until a test moves it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <functional>
#include <string>

#include "ais_sandbox/sandbox_state.h"
#include "backup/backup_state.h"
#include "device_sync/sync_state.h"
#include "household/household.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/account_commands.h"
#include "vault/account_create.h"
#include "vault/account_credentials.h"
#include "vault/account_lock.h"
#include "vault/account_unlock.h"
#include "vault/credential_change.h"
#include "vault/data_protection.h"
#include "vault/key_derivation.h"
#include "vault_test_support.h"

namespace tessaryn::testing {

// Keyed BLAKE2b: as deterministic as the real one, a thousand times cheaper. Counts its calls.
class CheapDerivation final : public vault::KeyDerivation {
 public:
  Result<SecureBytes> derive(std::span<const std::uint8_t> credential,
                             std::span<const std::uint8_t> salt) const override {
    // Counted before the refusal, so a refused derivation shows up in the number as well.
    ++calls;
    if (refuse) return user_error("refused");
    SecureBytes key(32);
    // The salt goes in as the hash key, so the same credential under another salt gives another
    // key.
    crypto_generichash(key.data(), key.size(), credential.data(), credential.size(), salt.data(), salt.size());
    return key;
  }
  mutable std::atomic<int> calls{0};
  bool refuse = false;
};

class ScriptedDialog final : public vault::PictureDialog {
 public:
  std::optional<std::filesystem::path> pick_picture() override {
    ++opened;
    // Runs before the answer is read, so the hook can still change the answer or the account state
    // while the dialog counts as open.
    if (while_open) while_open();
    return answer;
  }
  std::optional<std::filesystem::path> answer;
  std::function<void()> while_open;
  int opened = 0;
};

// 2024-06-15 12:00:00 UTC: a birth date of 2006-06-15 makes an adult today, 2006-06-16 does not.
inline constexpr std::int64_t kNow = 1'718'452'800;
inline constexpr const char* kAdultBirthDate = "1990-04-02";
inline constexpr const char* kPassword = "correct horse battery";
// Passed around as text, so the leading zero is part of the PIN.
inline constexpr const char* kPin = "024680";

struct AccountFixture : ::testing::Test {
  // Must stay the first member: the state and the lifecycle take their directory and random source
  // from it while they are being initialised.
  VaultFixture fx;
  vault::DesktopState state{"https://api.example/api/tessaryn/", fx.dir.path() / "data", platform::UniqueFd(),
                            make_vault()};
  lifecycle::LifecycleState lifecycle{fx.dir.path() / "data", {}, fx.random};
  backup::BackupState backups;
  ais_sandbox::SandboxState sandbox;
  device_sync::SyncState sync;
  CheapDerivation kdf;
  ScriptedDialog dialog;
  // Built from the three states above, so it has to stay declared after them.
  vault::SessionWork work{backups, sandbox, sync};

  AccountFixture() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    fx.clock.set_unix_seconds(kNow);
  }

  // Called from the initialiser of state, before the constructor body runs, so it may use fx but
  // none of the members declared later. It throws because the fatal gtest assertions need a
  // function returning void.
  vault::VaultState make_vault() {
    auto v = fx.make_vault();
    if (!household::create_child_profiles_table(v.connection) || !household::create_household_links_table(v.connection))
      throw std::runtime_error("family tables");
    return v;
  }

  // The defaults describe a valid adult, so a test passes only the argument it is about. A
  // successful answer carries the session token and the account id.
  Result<nlohmann::ordered_json> create(std::string name, std::string password = kPassword, std::string pin = kPin,
                                        std::string birth = kAdultBirthDate) {
    const vault::NewAccount account{std::move(name), vault::SecretText(std::move(password)),
                                    vault::SecretText(std::move(pin)), std::move(birth)};
    return vault::local_account_create(lifecycle, state, kdf, fx.clock, account);
  }
  Result<nlohmann::ordered_json> unlock(const std::string& id, std::string credential, std::string method) {
    return vault::local_account_unlock(lifecycle, state, kdf, id, vault::SecretText(std::move(credential)), method);
  }
  Result<nlohmann::ordered_json> lock(const std::string& token) {
    return vault::local_account_lock(lifecycle, state, work, token);
  }
  Result<nlohmann::ordered_json> change(const std::string& token, std::string current, std::string method,
                                        std::string password, std::string pin) {
    const vault::CredentialChange c{vault::SecretText(std::move(current)), std::move(method),
                                    vault::SecretText(std::move(password)), vault::SecretText(std::move(pin))};
    return vault::local_account_change_credentials(lifecycle, state, work, kdf, token, c);
  }

  // Creates an account and locks it again; its id.
  std::string make_locked_account(const std::string& name) {
    auto created = create(name);
    EXPECT_TRUE(created) << created.error().message;
    // An EXPECT does not stop the helper, so a failed creation has to leave here before its answer
    // is read.
    if (!created) return {};
    auto locked = lock((*created)["sessionToken"].get<std::string>());
    EXPECT_TRUE(locked) << locked.error().message;
    return (*created)["activeAccount"]["id"].get<std::string>();
  }

  vault::VaultState& vault() { return *state.vault.lock().value(); }  // only while no other lock is held

  // A column name cannot be bound as an SQL parameter, so it is pasted into the text and only the
  // id is bound.
  std::vector<std::uint8_t> column(const std::string& id, const char* name) {
    auto s = vault().connection.prepare(std::string("SELECT ") + name + " FROM profiles WHERE id=?");
    EXPECT_TRUE(s);
    EXPECT_TRUE(s->bind_text(1, id).ok());
    auto row = s->step();
    EXPECT_TRUE(row && *row);
    auto b = s->column_blob(0);
    // Copied into a vector because the blob's memory ends with the statement.
    return {b.begin(), b.end()};
  }
  // A failed ASSERT leaves this helper but not the calling test, and an id that matches no row
  // still counts as success.
  void set_column(const std::string& id, const char* name, std::span<const std::uint8_t> value) {
    auto s = vault().connection.prepare(std::string("UPDATE profiles SET ") + name + "=? WHERE id=?");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_blob(1, value).ok());
    ASSERT_TRUE(s->bind_text(2, id).ok());
    ASSERT_TRUE(s->step());
  }
  std::string plain_column(const std::string& id, const char* name) {
    // The last argument picks the direction: true unprotects here, false protects in protect_text.
    auto p = vault::dpapi_crypt(fx.protection, column(id, name), true);
    EXPECT_TRUE(p);
    return p ? std::string(p->view()) : std::string();
  }
  // Lets a test plant a record that unprotects properly but holds text of its own choosing.
  std::vector<std::uint8_t> protect_text(std::string_view text) {
    auto p = vault::dpapi_crypt(fx.protection, bytes_of(text), false);
    EXPECT_TRUE(p);
    return {p->span().begin(), p->span().end()};
  }
  std::int64_t count(const char* sql) {
    auto s = vault().connection.prepare(sql);
    EXPECT_TRUE(s);
    auto row = s->step();
    EXPECT_TRUE(row && *row);
    return s->column_int64(0);
  }
  bool session_open() { return vault().session.has_value(); }
};

// Folds success and refusal into one string, so a single comparison covers both.
inline std::string message(const Result<nlohmann::ordered_json>& r) { return r ? std::string("ok") : r.error().message; }

}  // namespace tessaryn::testing
