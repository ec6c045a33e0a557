#pragma once
// Installations that synchronise through one loopback double of the sync service, shared by the
// device_sync tests of one test process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fakes/sync_service.h"
#include "device_sync/sync_commands.h"
#include "device_sync/sync_config.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "household_fixture.h"
#include "lifecycle/lifecycle_state.h"

namespace tessaryn::device_sync::sync_fixture {

using nlohmann::json;

inline constexpr const char* kLedger = "zantorilek.public.proef.v1";

inline std::string error_of(const auto& r) { return r ? "(ok) " + r->dump() : r.error().message; }
inline std::string sentence_of(const auto& r) { return r ? std::string("(ok)") : r.error().message; }

// An administration whose one payment carries `note`, so that tests can tell versions apart.
inline json ledger_with(const std::string& note) {
  return json{{"debts", json::array()}, {"invoices", json::array()},
              {"payments", json::array({json{{"id", "p1"}, {"amount", 100}, {"note", note}}})},
              {"recurring", json::array()}, {"settings", json::object()}, {"version", 1}};
}

inline tessaryn::testing::TempDir& fake_folder() {
  static tessaryn::testing::TempDir folder;
  return folder;
}

// Started on first use and kept for the rest of the process.
inline fakes::FakeSyncService& fake() {
  static auto* service = new fakes::FakeSyncService(fake_folder().path() / "fake");
  return *service;
}

inline std::vector<std::string> fake_operations() {
  std::vector<std::string> out;
  for (const auto& r : fake().requests())
    out.push_back(r["operation"].is_string() ? r["operation"].get<std::string>() : "");
  return out;
}

// One installation with the household's owner unlocked. `random` is the source every sync action draws
// from; a test may hand in its own.
struct Device {
  tessaryn::testing::HouseholdWorld w;
  lifecycle::LifecycleState lifecycle{w.fx.dir.path() / "data", {}, w.fx.random};
  SyncState sync;
  SyncServices services;
  vault::Session owner;
  std::string token;

  explicit Device(common::RandomSource* random = nullptr)
      : services{w.state, lifecycle, sync, w.fx.clock, random ? *random : w.fx.random,
                 SyncService{fake().base(), "127.0.0.1", {"", fake().ca_file()}}} {
    w.add_household();
    owner = w.owner_session();
    token = w.install(w.owner_session());
  }
  Result<nlohmann::ordered_json> run(json input) { return device_sync(services, token, input); }
  json ok(json input) {
    auto r = run(input);
    EXPECT_TRUE(r) << input.dump() << ": " << error_of(r);
    return r ? json::parse(r->dump()) : json();
  }
  std::string config_text() {
    auto text = w.read_record(owner, kConfigKey);
    return text ? *text : std::string();
  }
  Config config() {
    auto c = parse_config(config_text());
    EXPECT_TRUE(c) << "no readable connection record";
    return c ? *c : Config{};
  }
  void set_ledger(const json& l) { w.write_record(owner, kLedger, l.dump()); }
  std::string ledger_text() {
    auto text = w.read_record(owner, kLedger);
    return text ? *text : std::string();
  }
  std::string note() {
    const std::string text = ledger_text();
    return text.empty() ? "" : json::parse(text)["payments"][0]["note"].get<std::string>();
  }
  // This device takes `other`'s connection as a member that has never exchanged, keeping its own
  // administration as the agreed state (as after pairing) unless `agreed` is false.
  void join_channel_of(Device& other, bool agreed = true) {
    Config c = other.config();
    c.role = "member";
    c.revision = 0;
    c.baseline_hash = "";
    if (agreed) {
      auto snapshot = local_sync_snapshot(w.state, token);
      ASSERT_TRUE(snapshot) << snapshot.error().message;
      c.baseline_hash = sha256_hex(*snapshot);
    }
    w.write_record(owner, kConfigKey, serialize_config(c));
  }
  std::size_t copies() {
    const auto folder = w.state.data_directory / "sync-recovery";
    if (!std::filesystem::exists(folder)) return 0;
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
  }
};

}  // namespace tessaryn::device_sync::sync_fixture
