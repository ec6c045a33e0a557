// desktop_store on a disk whose k-th write or sync fails, for every k of one save: the answer is the
// store's sentence, the running program and a restart after a crash at that moment both find the
// previous value or the new one and an intact database, and the next save goes through.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "failing_disk.h"
#include "household_fixture.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"
#include "vault/schema.h"

namespace tessaryn::vault {
namespace {

using nlohmann::json;

// A ledger of about 200 KB, so that one save spans many pages of the log.
std::string ledger(int version) {
  std::string rows;
  for (int i = 0; i < 1500; ++i) {
    if (i) rows += ',';
    rows += R"({"id":"b-)" + std::to_string(i) + R"(","description":"Albert Heijn 1403 Utrecht betaalautomaat )" +
            std::to_string(version) + R"(","amount":-)" + std::to_string(1000 + i) + "}";
  }
  return R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":[],"savedVersion":)" +
         std::to_string(version) + R"(,"bankTransactions":[)" + rows + "]}";
}

struct FailingDiskStore : ::testing::Test {
  testing::FailingDisk disk;  // first: the database opens through it
  testing::HouseholdWorld w;
  lifecycle::LifecycleState lifecycle{w.fx.dir.path(), lifecycle::LifecyclePreferences{}, w.fx.random};
  std::string token;

  void SetUp() override {
    w.add_account(testing::kOwner, "Olga", 100);
    token = w.install(w.owner_session());
  }

  Result<nlohmann::ordered_json> save(const std::optional<std::string>& expected, const std::string& value) {
    json payload{{"key", kLedgerKey}, {"value", value}, {"sessionToken", token}};
    payload["expected"] = expected ? json(*expected) : json(nullptr);
    return desktop_store(w.state, lifecycle, payload);
  }
  std::optional<std::string> running_view() { return w.read_record(w.owner_session(), kLedgerKey); }

  // The files as a crash at this moment leaves them, opened the way the next start opens them.
  struct Restarted {
    std::optional<std::string> ledger;
    std::string integrity;
  };
  Restarted after_crash(int round) {
    const auto from = w.fx.database_file();
    const auto dir = w.fx.dir.path() / ("crash-" + std::to_string(round));
    std::filesystem::create_directories(dir);
    const auto to = dir / from.filename();
    std::filesystem::copy_file(from, to);
    const auto wal = std::filesystem::path(from.string() + "-wal");
    if (std::filesystem::exists(wal)) std::filesystem::copy_file(wal, to.string() + "-wal");
    auto connection = open_vault_database(to);
    if (!connection) throw std::runtime_error(connection.error().message);
    Restarted out;
    {
      auto check = connection->prepare("PRAGMA integrity_check");
      if (!check || !check->step()) throw std::runtime_error("integrity_check");
      out.integrity = std::string(check->column_text(0));
    }
    VaultState restarted{std::nullopt, Device{"a0b1c2d3-e4f5-4a6b-8c7d-8e9f0a1b2c3d", SecureBytes(std::string_view("s"))},
                         std::move(connection).value(), w.vault().services};
    auto text = read_profile_record(restarted, w.owner_session(), kLedgerKey);
    if (!text) throw std::runtime_error(text.error().message);
    out.ledger = *text;
    return out;
  }
};

TEST_F(FailingDiskStore, EveryFailingWriteOrSyncOfOneSaveKeepsTheOldValueOrTheNewOne) {
  std::optional<std::string> stored;
  ASSERT_TRUE(save(stored, ledger(0)));
  stored = ledger(0);

  // How many writes and syncs one save makes, once the log is in use.
  disk.arm(0);
  ASSERT_TRUE(save(stored, ledger(1)));
  stored = ledger(1);
  const int operations = disk.count();
  ASSERT_GT(operations, 2);

  const std::set<std::string> sentences = {
      "De opslag kon niet worden afgerond.",
      "Opslaan op deze computer is niet gelukt. Maak een back-up en controleer de vrije schijfruimte.",
      "De lokale opslag is tijdelijk bezet.",
      "De accountadministratie kon niet worden gelezen.",
      "De lokale activiteit kon niet worden bewaard.",
  };
  int version = 1;
  int refused = 0;
  for (int k = 1; k <= operations; ++k) {
    const std::string previous = *stored;
    const std::string next = ledger(++version);
    disk.arm(k);
    auto answer = save(stored, next);
    disk.arm(0);
    const std::string at = "failing operation " + std::to_string(k) + " of " + std::to_string(operations);

    const auto running = running_view();
    ASSERT_TRUE(running) << at;
    if (answer) {
      EXPECT_EQ(*running, next) << at << ": answered as stored";
    } else {
      ++refused;
      EXPECT_TRUE(sentences.count(answer.error().message)) << at << ": " << answer.error().message;
      EXPECT_EQ(*running, previous) << at << ": a refused save changed the running store";
    }
    EXPECT_FALSE(w.vault().connection.in_transaction()) << at;

    const auto restarted = after_crash(k);
    EXPECT_EQ(restarted.integrity, "ok") << at;
    ASSERT_TRUE(restarted.ledger) << at;
    EXPECT_TRUE(*restarted.ledger == previous || *restarted.ledger == next) << at << ": another value after a restart";
    if (answer) {
      EXPECT_EQ(*restarted.ledger, next) << at << ": an answered save is kept";
    }

    // The page reloads on a failure and saves again on top of what the program holds.
    stored = *running;
    auto again = save(stored, ledger(++version));
    ASSERT_TRUE(again) << at << ": the next save: " << again.error().message;
    stored = ledger(version);
  }
  EXPECT_GT(refused, 0) << "no failing operation reached the answer";
  RecordProperty("operations", operations);
  RecordProperty("refused", refused);
}

}  // namespace
}  // namespace tessaryn::vault
