// Taking over a received administration for a parent with a child account: the children's journals are
// written from the received ledger, and a broken journal leaves every record as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "account_test_support.h"
#include "device_sync/sync_apply.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "household/child_accounts.h"
#include "household/household_commands.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"

namespace tessaryn::testing {
namespace {

using json = nlohmann::json;

// Runs device_sync::apply_received_administration against a parent account with one child account
// and checks what is stored afterwards. The fixture saves a ledger noted "lokaal" and creates the
// child; a test then wraps a second ledger, built by the same function, as a received snapshot and
// applies it with a hash of the local state. The note tells which ledger won, while the child's
// journal is read back with the child's own key. The cases cover a refused journal, a full
// takeover and a stale hash.
json family_ledger(const std::string& note, json child_snapshots = json::array()) {
  json members = json::array({{{"id", "kim"}, {"name", "Kim"}, {"role", "child"}, {"birthDate", "2014-03-01"},
                               {"permissions", json::object()}}});
  json family = {{"members", members}};
  // The key is left out when there are no snapshots, so the ledger saved in SetUp carries none.
  if (!child_snapshots.empty()) family["childSnapshots"] = std::move(child_snapshots);
  return {{"version", 1},
          {"recurring", json::array()},
          {"invoices", json::array()},
          {"debts", json::array()},
          {"payments", json::array({{{"id", "p1"}, {"date", "2024-06-08"}, {"amount", 500}, {"note", note}}})},
          {"settings", {{"family", family}}}};
}

// Every test starts from the same signed-in parent, whose token and child id the helpers reuse.
struct DeviceSyncApply : AccountFixture {
  household::FamilyServices services{state, lifecycle, kdf, fx.clock};
  std::string token;
  std::string child;
  device_sync::Config config;

  void SetUp() override {
    auto created = create("Olga");
    ASSERT_TRUE(created) << created.error().message;
    token = (*created)["sessionToken"].get<std::string>();
    // The stored ledger already lists member "kim" when the child account is created for that id
    // below.
    json payload = {{"key", std::string(vault::kLedgerKey)}, {"value", family_ledger("lokaal").dump()},
                    {"expected", nullptr}, {"sessionToken", token}};
    auto saved = vault::desktop_store(state, lifecycle, payload);
    ASSERT_TRUE(saved) << saved.error().message;
    auto made = household::child_account_create(services, token, "kim", vault::SecretText("kinderwachtwoord1"),
                                                vault::SecretText("135790"));
    ASSERT_TRUE(made) << made.error().message;
    child = (*made)["accountId"].get<std::string>();
    config.channel_id = std::string(64, 'c');
    config.key = device_sync::new_channel_key(fx.random);
    config.role = "member";
  }
  // Doubles as the source of the expected hash and as a before-and-after comparison of the
  // synchronised state.
  std::string local() {
    auto s = device_sync::local_sync_snapshot(state, token);
    EXPECT_TRUE(s) << s.error().message;
    return s ? *s : std::string();
  }
  // The ledger goes in as a string inside the snapshot, so it is serialised twice, and the current
  // schema hash is filled in.
  std::string received(const json& ledger) {
    return json{{"format", "TessarynSnapshot/1"},
                {"records", {{std::string(vault::kLedgerKey), ledger.dump()}}},
                {"schemaHash", device_sync::sync_schema_hash()}}
        .dump();
  }
  // The 4 is the revision that the moved record must show after a successful apply.
  Result<void> apply(const std::string& snapshot, const std::string& expected) {
    return device_sync::apply_received_administration(
        state, token, fx.random, fx.clock, device_sync::ApplyRequest{config, snapshot, expected, 4, true});
  }
  // Unwraps the child's key through the parent's session, so the journal is read as the parent can
  // reach it.
  json journal() {
    auto lock = vault::lock_desktop_state(state);
    auto key = household::unwrap_child_key(**lock, *(*lock)->session, child);
    EXPECT_TRUE(key);
    const auto scope = household::child_scope(child, std::move(*key));
    auto j = household::read_child_journal(**lock, scope);
    return j ? *j : json();
  }
  std::string ledger_note() {
    auto lock = vault::lock_desktop_state(state);
    auto text = vault::read_profile_record(**lock, *(*lock)->session, vault::kLedgerKey);
    return json::parse(**text)["payments"][0]["note"].get<std::string>();
  }
};

TEST_F(DeviceSyncApply, ABrokenJournalAbortsTheWholeApply) {
  const std::string before = local();
  const auto snapshot = received(family_ledger("andere", json::array({{{"memberId", "kim"}, {"journal", 5}}})));
  // The hash matches the current state, so the refusal comes from the journal, which is the number
  // 5.
  auto r = apply(snapshot, device_sync::sha256_hex(before));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "Je spaaroverzicht is ongeldig.");
  EXPECT_EQ(ledger_note(), "lokaal");
  // Comparing whole snapshots also catches a partial write that the note alone would miss.
  EXPECT_EQ(local(), before);
}

TEST_F(DeviceSyncApply, WritesTheChildsJournalAndMovesTheRecord) {
  json wanted = household::default_journal();
  const auto snapshot = received(family_ledger("andere", json::array({{{"memberId", "kim"}, {"journal", wanted}}})));
  auto r = apply(snapshot, device_sync::sha256_hex(local()));
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(ledger_note(), "andere");
  // Objects keep their keys sorted, so equal journals give equal text.
  EXPECT_EQ(journal().dump(), wanted.dump());
  const auto copies = state.data_directory / "sync-recovery";
  // A successful apply leaves exactly one safety copy.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copies), {}), 1);
  // Taken only after journal() and ledger_note(), which lock the same state themselves and release
  // it on return.
  auto lock = vault::lock_desktop_state(state);
  auto stored = vault::read_profile_record(**lock, *(*lock)->session, device_sync::kConfigKey);
  ASSERT_TRUE(stored && *stored);
  auto moved = device_sync::parse_config(**stored);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->revision, 4u);
  // The agreed baseline is the hash of the snapshot text exactly as received.
  EXPECT_EQ(moved->baseline_hash, device_sync::sha256_hex(snapshot));
}

TEST_F(DeviceSyncApply, RefusesWhenTheLocalStateMovedSinceTheReview) {
  const auto snapshot = received(family_ledger("andere"));
  // Sixty-four zeros have the length of a SHA-256 hex digest but do not match the local state.
  auto r = apply(snapshot, std::string(64, '0'));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message,
            "Er zijn ondertussen nieuwe lokale wijzigingen. Controleer het synchronisatievoorstel opnieuw; niets is "
            "overschreven.");
  // The missing folder shows that the refusal comes before a safety copy is made.
  EXPECT_FALSE(std::filesystem::exists(state.data_directory / "sync-recovery"));
}

}  // namespace
}  // namespace tessaryn::testing
