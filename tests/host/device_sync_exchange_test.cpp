// The exchange and the apply against the loopback sync service when something goes wrong: a service that
// replays an older package, a choice whose apply fails, and one table of the refusals on the way, each of
// which must leave the connection record and the administration as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "common/base64.h"
#include "device_sync/sync_service.h"
#include "sync_device_fixture.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;
using namespace sync_fixture;

const std::string kChangedByService = "Een pakketonderdeel is gewijzigd. Er wordt niets overgenomen.";
const std::string kPackageCheckFailed =
    "De synchronisatiecontrole is mislukt. Dit pakket is gewijzigd of hoort bij een andere administratie. Er wordt "
    "niets overschreven.";

// The system's random source that runs a hook once, on the first draw of `size` bytes after it was armed:
// the draw of a safety copy's file name, the last step before an apply takes the desktop lock.
class HookedRandom final : public common::RandomSource {
 public:
  void fill(std::span<std::uint8_t> out) override {
    system_.fill(out);
    if (hook_ && out.size() == size_) {
      auto hook = std::move(hook_);
      hook_ = nullptr;
      hook();
    }
  }
  void arm(std::size_t size, std::function<void()> hook) {
    size_ = size;
    hook_ = std::move(hook);
  }

 private:
  common::SystemRandom system_;
  std::size_t size_ = 0;
  std::function<void()> hook_;
};

// The owner "a" with the channel at revision 1 (its administration "a"), and the member "b" holding
// its own administration "b" as the agreed state, so that its first exchange is an incoming review.
struct TwoDevices {
  HookedRandom random_b;
  Device a;
  Device b{&random_b};

  explicit TwoDevices(bool b_agreed = true) {
    a.set_ledger(ledger_with("a"));
    b.set_ledger(ledger_with("b"));
    EXPECT_EQ(a.ok({{"action", "enable"}, {"consent", true}})["state"], "enabled");
    b.join_channel_of(a, b_agreed);
  }
  json read_as_a() {
    auto r = sync_service_request(a.w.state, a.token, a.services.service, "read",
                                  json{{"channelId", a.config().channel_id}});
    EXPECT_TRUE(r) << error_of(r);
    return r ? *r : json();
  }
  // The owner changes its administration and sends it: the service moves to the next revision.
  void a_pushes(const std::string& note) {
    a.set_ledger(ledger_with(note));
    EXPECT_EQ(a.ok({{"action", "exchange"}}).dump(), R"({"state":"pushed"})");
  }
};

class DeviceSyncExchange : public ::testing::Test {
 protected:
  void SetUp() override { fake().script({}); }
};

// ---- A service that replays an older genuine package.

TEST_F(DeviceSyncExchange, AReplayedOlderPackageIsRefusedBeforeAnythingIsFetched) {
  TwoDevices d;
  const json first = d.read_as_a();
  ASSERT_EQ(first["revision"], 1);
  d.a_pushes("a, later");
  const std::string record = d.b.config_text();
  // Revision 2 is announced, but with the manifest and commit of revision 1, whose chunks the service
  // still holds: the package is genuine and would open at the revision its manifest names.
  fake().script({{"read", json::array({json{{"json", {{"revision", 2},
                                                        {"commitId", first["commitId"]},
                                                        {"manifest", first["manifest"]}}}}})}});
  EXPECT_EQ(error_of(d.b.run({{"action", "exchange"}})), kPackageCheckFailed);
  EXPECT_EQ(fake_operations(), std::vector<std::string>{"read"}) << "no chunk is fetched";
  EXPECT_EQ(d.b.config_text(), record);
  EXPECT_EQ(d.b.note(), "b");
  EXPECT_FALSE(**d.b.sync.review.lock()) << "no review to apply";

  // The service's true answer is taken up as usual.
  fake().script({});
  const json review = d.b.ok({{"action", "exchange"}});
  ASSERT_EQ(review["state"], "incoming");
  EXPECT_EQ(json::parse(review["remoteMain"].get<std::string>())["payments"][0]["note"], "a, later");
}

// ---- "Andere stand overnemen" on a conflict.

TEST_F(DeviceSyncExchange, TakingTheOtherVersionOnAConflictRecordsItWithTheApply) {
  TwoDevices d(false);
  const json conflict = d.b.ok({{"action", "exchange"}});
  ASSERT_EQ(conflict["state"], "conflict") << conflict.dump();
  EXPECT_EQ(d.b.ok({{"action", "apply"}, {"reviewId", conflict["reviewId"]}, {"choice", "remote"}, {"confirmed", true}})
                .dump(),
            R"({"reload":true,"state":"applied"})");
  EXPECT_EQ(d.b.note(), "a");
  const Config moved = d.b.config();
  EXPECT_EQ(moved.revision, 2u) << "the chosen version was committed by this device";
  auto local = local_sync_snapshot(d.b.w.state, d.b.token);
  ASSERT_TRUE(local);
  EXPECT_EQ(moved.baseline_hash, sha256_hex(*local));
  EXPECT_EQ(d.b.ok({{"action", "exchange"}}).dump(), R"({"state":"current"})");
  EXPECT_EQ(d.a.ok({{"action", "exchange"}}).dump(), R"({"state":"current"})") << "the owner holds the chosen state";
  EXPECT_EQ(d.a.note(), "a");
}

TEST_F(DeviceSyncExchange, AFailedApplyOfTheOtherVersionLeavesTheChoiceOpen) {
  TwoDevices d(false);
  // The other administration carries a journal for the child "kim" that this device's journal rules
  // refuse, so the apply is rolled back after the chosen version was committed.
  json other = ledger_with("a");
  other["settings"] = {{"family", {{"childSnapshots", json::array({{{"memberId", "kim"}, {"journal", 5}}})}}}};
  d.a.set_ledger(other);
  EXPECT_EQ(d.a.ok({{"action", "exchange"}}).dump(), R"({"state":"pushed"})");
  d.b.w.add_account(tessaryn::testing::kChild, "Kim", 300);
  d.b.w.mark_child(tessaryn::testing::kChild, tessaryn::testing::kOwner, "kim");
  const std::string record = d.b.config_text();

  const json conflict = d.b.ok({{"action", "exchange"}});
  ASSERT_EQ(conflict["state"], "conflict") << conflict.dump();
  EXPECT_EQ(error_of(d.b.run(
                {{"action", "apply"}, {"reviewId", conflict["reviewId"]}, {"choice", "remote"}, {"confirmed", true}})),
            "Je spaaroverzicht is ongeldig.");
  EXPECT_EQ(d.b.note(), "b");
  EXPECT_EQ(d.b.config_text(), record) << "the record keeps the last agreement";

  // The next exchange asks again; it never sends this device's state over the choice.
  fake().script({});
  const json again = d.b.ok({{"action", "exchange"}});
  ASSERT_EQ(again["state"], "conflict") << again.dump();
  EXPECT_EQ(json::parse(again["remoteMain"].get<std::string>())["payments"][0]["note"], "a");
  const auto sent = fake_operations();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "commit"), 0);
  EXPECT_EQ(d.a.ok({{"action", "exchange"}}).dump(), R"({"state":"current"})");
  EXPECT_EQ(d.a.note(), "a");
}

// ---- Refusals on the way, each leaving the record and the administration as they were.

TEST_F(DeviceSyncExchange, ErrorPathsLeaveEverythingAsItWas) {
  struct Arranged {
    Device* device;
    json input;
    std::optional<std::string> ledger_after = std::nullopt;  // when the case itself changes the administration
  };
  const auto manifest_with = [](json chunks, std::uint64_t revision) {
    return json{{"bytes", 1}, {"chunks", std::move(chunks)}, {"format", "TessarynSync/2"}, {"nonce", "AAAAAAAAAAAAAAAA"},
                {"revision", revision}, {"schemaHash", sync_schema_hash()}};
  };
  const auto read_answer = [](json manifest, std::uint64_t revision) {
    return json::array({json{{"json", {{"revision", revision}, {"commitId", std::string(64, 'c')},
                                       {"manifest", std::move(manifest)}}}}});
  };
  const auto review_of = [](Device& device) {
    const json review = device.ok({{"action", "exchange"}});
    EXPECT_EQ(review["state"], "incoming") << review.dump();
    return review;
  };
  const auto apply_of = [](const json& review) {
    return json{{"action", "apply"}, {"reviewId", review["reviewId"]}, {"choice", "remote"}};
  };
  struct Case {
    const char* name;
    std::function<Arranged(TwoDevices&)> arrange;
    std::string want;
    const char* never_sent = nullptr;
  };
  const Case cases[] = {
      {"a chunk whose hash does not match",
       [](TwoDevices& d) {
         fake().script({{"chunk_get", json::array({json{{"json", {{"data", common::base64_encode(
                                                                               std::vector<std::uint8_t>{'x'})}}}}})}});
         return Arranged{&d.b, {{"action", "exchange"}}};
       },
       kChangedByService},
      {"a chunk list of 0 entries",
       [&](TwoDevices& d) {
         fake().script({{"read", read_answer(manifest_with(json::array(), 1), 1)}});
         return Arranged{&d.b, {{"action", "exchange"}}};
       },
       "De versleutelde pakketonderdelen ontbreken.", "chunk_get"},
      {"a chunk list of 101 entries",
       [&](TwoDevices& d) {
         fake().script({{"read", read_answer(manifest_with(json(std::vector<std::string>(101, std::string(64, 'a'))), 1), 1)}});
         return Arranged{&d.b, {{"action", "exchange"}}};
       },
       "De versleutelde pakketonderdelen ontbreken.", "chunk_get"},
      {"an older service revision",
       [](TwoDevices& d) {
         Config ahead = d.b.config();
         ahead.revision = 5;
         d.b.w.write_record(d.b.owner, kConfigKey, serialize_config(ahead));
         return Arranged{&d.b, {{"action", "exchange"}}};
       },
       "Een oudere serverstand wordt niet overgenomen. Controleer de verbinding.", "chunk_get"},
      {"a commit answered with another revision",
       [](TwoDevices& d) {
         d.a.set_ledger(ledger_with("a, edited"));
         fake().script({{"commit", json::array({json{{"json", {{"revision", 3}}}}})}});
         return Arranged{&d.a, {{"action", "exchange"}}};
       },
       "De synchronisatiebevestiging hoort niet bij deze wijziging."},
      {"the other device changed again before the apply",
       [&](TwoDevices& d) {
         const json review = review_of(d.b);
         d.a_pushes("a, again");
         return Arranged{&d.b, apply_of(review)};
       },
       "Het andere apparaat is opnieuw gewijzigd. Controleer het voorstel opnieuw."},
      {"a read at the apply whose manifest names another revision",
       [&](TwoDevices& d) {
         const json review = review_of(d.b);
         d.a_pushes("a, again");
         const json second = d.read_as_a();
         fake().script({{"read", json::array({json{{"json", {{"revision", 1},
                                                              {"commitId", second["commitId"]},
                                                              {"manifest", second["manifest"]}}}}})}});
         return Arranged{&d.b, apply_of(review)};
       },
       kPackageCheckFailed},
      {"a review of another account",
       [&](TwoDevices& d) {
         const json review = review_of(d.b);
         (**d.b.sync.review.lock())->account_id = tessaryn::testing::kSecond;
         return Arranged{&d.b, apply_of(review)};
       },
       "Dit voorstel hoort bij een ander lokaal account.", "read"},
      {"a save while the apply waits for the lock",
       [&](TwoDevices& d) {
         const json review = review_of(d.b);
         const std::string edited = ledger_with("b, edited meanwhile").dump();
         // Inside the apply, after the safety copy of the state the user accepted to replace.
         d.random_b.arm(16, [&d, edited] { d.b.w.write_record(d.b.owner, kLedger, edited); });
         return Arranged{&d.b, apply_of(review), edited};
       },
       "De administratie, modulegegevens of kindergegevens zijn ondertussen gewijzigd. Controleer het voorstel "
       "opnieuw; niets is overschreven."},
      {"a pairing whose key was used by a failed derivation",
       [](TwoDevices& d) {
         EXPECT_EQ(d.a.ok({{"action", "invite"}})["state"], "inviting");
         std::string owner_public;
         for (const auto& r : fake().requests())
           if (r["operation"] == "invite") owner_public = r["body"]["publicKey"].get<std::string>();
         fake().script({{"pending", json::array({json{{"json", {{"pending", {{"request_id", "r-1"},
                                                                             {"owner_public", owner_public},
                                                                             {"peer_public", "AAAA"},
                                                                             {"peer_platform", "Windows"}}}}}}})}});
         EXPECT_EQ(error_of(d.a.run({{"action", "pending"}})), "De openbare apparaatsleutel is ongeldig.");
         return Arranged{&d.a, {{"action", "pending"}}};
       },
       "Maak een nieuwe koppelcode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake().script({});
    TwoDevices d;
    Arranged step = c.arrange(d);
    Device& device = *step.device;
    const std::string record = device.config_text();
    const std::string ledger = device.ledger_text();
    const auto earlier = fake_operations().size();
    EXPECT_EQ(error_of(device.run(step.input)), c.want);
    if (c.never_sent) {
      const auto sent = fake_operations();
      EXPECT_EQ(std::count(sent.begin() + static_cast<std::ptrdiff_t>(earlier), sent.end(), c.never_sent), 0)
          << c.never_sent << " was sent";
    }
    EXPECT_EQ(device.config_text(), record) << "the connection record changed";
    EXPECT_EQ(device.ledger_text(), step.ledger_after.value_or(ledger)) << "the administration changed";
  }
}

}  // namespace
}  // namespace tessaryn::device_sync
