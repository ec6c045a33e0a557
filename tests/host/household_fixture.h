#pragma once
// A desktop state with the family tables and accounts whose names, pictures and keys are stored the way
// the account store stores them, for the household and snapshot tests.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "household/household.h"
#include "vault/account_listing.h"
#include "vault/associated_data.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"
#include "vault/sealed_blob.h"
#include "vault_test_support.h"

namespace tessaryn::testing {

inline const char* kOwner = "2d9e8b4a-5f6c-4d0a-9e3f-4a5b6c7d8e9f";
inline const char* kSecond = "3e0f9c5b-6a7d-4e1b-8f4a-5b6c7d8e9f0a";
inline const char* kChild = "4f1a0d6c-7b8e-4f2c-9a5b-6c7d8e9f0a1b";

struct HouseholdWorld {
  VaultFixture fx;
  vault::DesktopState state{"https://api.example/api/tessaryn/", fx.dir.path() / "data", platform::UniqueFd(),
                            fx.make_vault()};
  SecureBytes owner_key = fx.random.bytes(32);
  SecureBytes second_key = fx.random.bytes(32);

  HouseholdWorld() {
    auto lock = vault::lock_desktop_state(state);
    if (!lock || !household::create_child_profiles_table((*lock)->connection) ||
        !household::create_household_links_table((*lock)->connection))
      throw std::runtime_error("family tables");
  }

  // Only while no other lock is held.
  vault::VaultState& vault() { return **state.vault.lock(); }

  std::vector<std::uint8_t> protect(std::span<const std::uint8_t> bytes) {
    auto p = vault::dpapi_crypt(fx.protection, bytes, false);
    if (!p) throw std::runtime_error(p.error().message);
    return {p->span().begin(), p->span().end()};
  }

  void exec(const std::string& sql) {
    if (!vault().connection.exec(sql.c_str()).ok()) throw std::runtime_error(sql);
  }

  // A profile row with a protected name (or the raw bytes given as the name) and an optional picture.
  void add_account(std::string_view id, std::string_view name, std::int64_t created_at,
                   std::optional<std::vector<std::uint8_t>> avatar = std::nullopt, bool protect_name = true) {
    auto& c = vault().connection;
    auto s = c.prepare(
        "INSERT INTO profiles(id,name,created_at,password_wrap,pin_wrap,failures,avatar) VALUES(?,?,?,X'00',X'00',"
        "X'00',?)");
    ASSERT_TRUE(s);
    const auto name_bytes = protect_name ? protect(bytes_of(name)) : std::vector<std::uint8_t>(name.begin(), name.end());
    ASSERT_TRUE(s->bind_text(1, id).ok());
    ASSERT_TRUE(s->bind_blob(2, name_bytes).ok());
    ASSERT_TRUE(s->bind_int64(3, created_at).ok());
    ASSERT_TRUE((avatar ? s->bind_blob(4, *avatar) : s->bind_null(4)).ok());
    ASSERT_TRUE(s->step());
  }

  void mark_child(std::string_view child_id, std::string_view parent_id, std::string_view member_id = "m1") {
    auto s = vault().connection.prepare("INSERT INTO child_profiles VALUES(?,?,?,X'00')");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_text(1, child_id).ok());
    ASSERT_TRUE(s->bind_text(2, parent_id).ok());
    ASSERT_TRUE(s->bind_text(3, member_id).ok());
    ASSERT_TRUE(s->step());
  }

  // The owner's key wrapped for the second parent, as the household link stores it.
  std::vector<std::uint8_t> household_wrap(std::span<const std::uint8_t> plaintext) {
    auto sealed = vault::seal_blob(fx.random, second_key.span(), plaintext, vault::household_wrap_aad(kOwner, kSecond));
    if (!sealed) throw std::runtime_error(sealed.error().message);
    return protect(*sealed);
  }

  void add_link(std::string_view actor, std::string_view owner, std::span<const std::uint8_t> wrap, bool active,
                std::int64_t created_at) {
    auto s = vault().connection.prepare("INSERT INTO household_links VALUES(?,?,?,?,?)");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_text(1, actor).ok());
    ASSERT_TRUE(s->bind_text(2, owner).ok());
    ASSERT_TRUE(s->bind_blob(3, wrap).ok());
    ASSERT_TRUE(s->bind_int64(4, active ? 1 : 0).ok());
    ASSERT_TRUE(s->bind_int64(5, created_at).ok());
    ASSERT_TRUE(s->step());
  }

  // Owner "Olga" (created 100) and second parent "Sam" (created 200) with an active link made at 300.
  void add_household() {
    add_account(kOwner, "Olga", 100);
    add_account(kSecond, "Sam", 200);
    add_link(kSecond, kOwner, household_wrap(owner_key.span()), true, 300);
  }

  vault::AccountSummary stored_summary(std::string_view id) {
    auto accounts = vault::list_local_accounts(vault().connection, fx.protection);
    if (!accounts) throw std::runtime_error(accounts.error().message);
    for (auto& a : *accounts)
      if (a.id == id) return a;
    throw std::runtime_error("no such account");
  }

  // The owner's own session, or the second parent's session over the owner's administration.
  vault::Session owner_session() {
    vault::Session s;
    s.scope = stored_summary(kOwner);
    s.token = std::string(43, 'o');
    s.data_key = SecureBytes(owner_key.span());
    return s;
  }
  vault::Session second_parent_session() {
    vault::Session s = owner_session();
    s.token = std::string(43, 's');
    s.actor = stored_summary(kSecond);
    return s;
  }

  // Installs the session as the open one and gives its token.
  std::string install(vault::Session s) {
    auto& v = vault();
    v.session.emplace(std::move(s));
    return v.session->token;
  }

  void write_record(const vault::Session& s, std::string_view key, std::string_view text) {
    auto w = vault::write_profile_record(vault(), s, key, text);
    ASSERT_TRUE(w) << w.error().message;
  }
  std::optional<std::string> read_record(const vault::Session& s, std::string_view key) {
    auto r = vault::read_profile_record(vault(), s, key);
    if (!r) throw std::runtime_error(r.error().message);
    return *r;
  }
};

inline std::vector<std::string> keys_of(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

}  // namespace tessaryn::testing
