/*
 * Checks that the installation's group id and secret are made once, stored protected in one row of
 * device_metadata and loaded unchanged afterwards. Here load runs the real function, while stored
 * and store_json go around it with SQL to look at the raw body or to plant one. Bad JSON, another
 * user's protection and a missing table must each give their own sentence, and in the first two
 * cases the stored bytes must stay the same.
 */
#include "vault/installation_identity.h"

#include <gtest/gtest.h>

#include "common/uuid.h"
#include "vault/data_protection.h"
#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::vault {
namespace {

using tessaryn::testing::bytes_of;

struct Identity : ::testing::Test {
  // Declared before db, which is opened from it. Members are destroyed in reverse order, so the
  // connection closes before the fixture goes.
  tessaryn::testing::VaultFixture fx;
  common::sqlite::Connection db = fx.open_database();

  Result<Device> load() { return load_installation_identity(db, fx.protection, fx.random); }

  std::optional<std::vector<std::uint8_t>> stored() {
    auto s = db.prepare("SELECT body FROM device_metadata WHERE key='device'");
    EXPECT_TRUE(s);
    // The dereferenced value tells whether there is a row; no row means that no identity has been
    // stored yet.
    if (!*s->step()) return std::nullopt;
    auto b = s->column_blob(0);
    return std::vector<std::uint8_t>(b.begin(), b.end());
  }
  // Protects the text properly, so a bad record gets past the protection layer and is refused for
  // its JSON alone.
  void store_json(std::string_view json) {
    auto body = fx.protection.protect(bytes_of(json));
    ASSERT_TRUE(body);
    // Replacing lets a loop plant one case after another under the same key.
    auto s = db.prepare("INSERT OR REPLACE INTO device_metadata(key,body) VALUES('device',?)");
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->bind_blob(1, *body).ok());
    ASSERT_TRUE(s->step());
  }
};

TEST_F(Identity, FirstStartCreatesItAndLaterStartsLoadTheSame) {
  EXPECT_FALSE(stored());
  auto first = load();
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_TRUE(common::is_uuid(first->group_id));
  // Index 14 is the version digit: eight characters, a dash, four characters and a dash come
  // before it. A random UUID has a 4 there.
  EXPECT_EQ(first->group_id[14], '4');
  EXPECT_EQ(first->group_secret.size(), 43u);
  const auto body = stored();
  ASSERT_TRUE(body);

  // Stored protected, as the compact JSON of the two fields.
  auto json = dpapi_crypt(fx.protection, *body, true);
  ASSERT_TRUE(json);
  // Compares the whole text, so field order and the absence of spaces are fixed too.
  EXPECT_EQ(json->view(), "{\"groupId\":\"" + first->group_id + "\",\"groupSecret\":\"" +
                              std::string(first->group_secret.view()) + "\"}");
  EXPECT_EQ(std::string(body->begin(), body->end()).find(first->group_id), std::string::npos);

  auto second = load();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->group_id, first->group_id);
  EXPECT_EQ(second->group_secret.view(), first->group_secret.view());
  EXPECT_EQ(stored(), body) << "never rewritten";
}

TEST_F(Identity, ADamagedRecordGivesItsSentenceAndStaysUntouched) {
  // A secret of the accepted length, so the groupId cases fail on the id alone. Dropping one
  // character gives the 42 of the third case.
  const std::string secret(43, 'A');
  struct Case { const char* name; std::string json; };
  const Case cases[] = {
      {"groupId not a UUID", "{\"groupId\":\"not-a-uuid\",\"groupSecret\":\"" + secret + "\"}"},
      {"groupId a number", "{\"groupId\":7,\"groupSecret\":\"" + secret + "\"}"},
      {"secret of 42", "{\"groupId\":\"0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d\",\"groupSecret\":\"" + secret.substr(1) +
                           "\"}"},
      {"secret missing", "{\"groupId\":\"0b7c6f2e-3d4a-4b8e-9c1d-2e3f4a5b6c7d\"}"},
      {"not JSON", "{\"groupId\":"},
      {"an array", "[]"},
  };
  for (const auto& c : cases) {
    store_json(c.json);
    const auto before = stored();
    auto r = load();
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message, std::string(sentences::kIdentityDamaged)) << c.name;
    EXPECT_EQ(stored(), before) << c.name;
  }
}

TEST_F(Identity, ARecordOfAnotherUserIsRefusedAndKept) {
  ASSERT_TRUE(load());
  const auto before = stored();
  platform::UserProtection other(fx.dir.path() / "other-user.key", fx.random);
  auto r = load_installation_identity(db, other, fx.random);
  // Protection is checked before the JSON, so the record counts as unreadable for this user and
  // not as damaged. Making a new identity here would overwrite the one its owner can still open.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(platform::kProtectionFailed));
  EXPECT_EQ(stored(), before);
}

TEST_F(Identity, AnUnreadableTableGivesTheReadSentence) {
  // An empty table means a first start and leads to a new identity. A missing table must not be
  // taken for that.
  ASSERT_TRUE(db.exec("DROP TABLE device_metadata").ok());
  auto r = load();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, std::string(sentences::kIdentityReadFailed));
}

}  // namespace
}  // namespace tessaryn::vault
