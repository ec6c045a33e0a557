// Device synchronisation against a loopback double of the sync service: the client, the command frame,
// enabling and stopping, pairing two devices and exchanging administrations between them.
#include <gtest/gtest.h>

#include "device_sync/safety_copy.h"
#include "device_sync/sync_service.h"
#include "sync_device_fixture.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;
using namespace sync_fixture;

// Base of the flow tests. The service double is reached through fake() and lives outside the
// fixture, so SetUp takes away any canned answers a previous test left behind. Each test builds
// one or more Device objects with their own world, token and session state. run() hands back the
// Result, so a refusal can be compared by its sentence; ok() hands back the answer itself for
// steps that must succeed before the test can go on.
class DeviceSyncFlow : public ::testing::Test {
 protected:
  void SetUp() override { fake().script({}); }
  // Names of the operations the double received, in order of arrival, so a test can pin the whole
  // sequence of an action or just its first or last call.
  std::vector<std::string> operations() { return fake_operations(); }
};

// ---- Client.

TEST_F(DeviceSyncFlow, RequestCarriesIdentityDeviceAndFieldsThatMayReplaceThem) {
  Device d;
  // Calls the client directly, past the command frame, so the checks in device_sync play no part.
  // The given fields are laid over the identity fields, which is why accountId "other" replaces
  // the account's own id in the body.
  auto r = sync_service_request(d.w.state, d.token, d.services.service, "status",
                                json{{"channelId", "c"}, {"accountId", "other"}});
  ASSERT_TRUE(r) << error_of(r);
  const auto logged = fake().requests();
  // One call must give one request, with no retry or preparatory call. ASSERT is needed because
  // logged[0] is read next and an empty log has no such element.
  ASSERT_EQ(logged.size(), 1u);
  const json& body = logged[0]["body"];
  EXPECT_EQ(logged[0]["contentType"], "application/json");
  EXPECT_EQ(body["accountId"], "other");
  EXPECT_EQ(body["operation"], "status");
  EXPECT_EQ(body["appVersion"], "0.7.15");
  // Checks a relation between two fields without pinning the device id itself.
  EXPECT_EQ(body["groupId"], body["deviceInfo"]["deviceId"]);
  EXPECT_EQ(body["deviceInfo"]["osName"], "Windows");
  EXPECT_EQ(body["deviceInfo"]["architecture"], "x86_64");
  EXPECT_TRUE(body["groupSecret"].is_string());
}

// Table of answers and the exact text the client makes of them. A service message is passed on
// only if it is at most 1800 bytes and holds no control characters; otherwise the general sentence
// takes its place. The conflict prefix is independent of that choice: an empty message still gives
// "SYNC_CONFLICT: ", and a refused one gives the prefix followed by the general sentence.
TEST_F(DeviceSyncFlow, AnswersAndRefusals) {
  Device d;
  auto call = [&](json answer) {
    // Scripts a fresh queue of one answer for "read" before each call, so the cases do not depend
    // on each other or on their order.
    fake().script({{"read", json::array({answer})}});
    return sync_service_request(d.w.state, d.token, d.services.service, "read", json::object());
  };
  // Exactly the longest message that is shown unchanged; the next case adds one byte and loses the
  // text.
  const std::string limit(1800, 'm');
  struct Case {
    const char* name;
    json answer;
    // Complete expected text, with "(ok) " in front of an accepted answer. Two rows need care.
    // U+0085 is a control character whose UTF-8 bytes, C2 85, both lie above the ASCII control
    // range, so a test on bytes below 0x20 would miss it. A body of 1,500,000 bytes passes the
    // size limit and fails as an invalid answer, while 1,500,001 bytes already fails on size.
    std::string want;
  } cases[] = {
      {"array answer", {{"json", json::array()}}, "(ok) []"},
      {"text answer", {{"json", "ok"}}, "(ok) \"ok\""},
      {"conflict", {{"status", 409}, {"json", {{"error", "conflict"}, {"message", "Ander apparaat."}}}},
       "SYNC_CONFLICT: Ander apparaat."},
      {"conflict, empty message", {{"status", 409}, {"json", {{"error", "conflict"}, {"message", ""}}}},
       "SYNC_CONFLICT: "},
      {"message of 1800 bytes", {{"status", 400}, {"json", {{"message", limit}}}}, limit},
      {"message of 1801 bytes", {{"status", 400}, {"json", {{"message", limit + "m"}}}},
       "Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard."},
      {"line break", {{"status", 400}, {"json", {{"message", "a\nb"}}}},
       "Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard."},
      {"tab, conflict", {{"status", 409}, {"json", {{"error", "conflict"}, {"message", "a\tb"}}}},
       "SYNC_CONFLICT: Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard."},
      {"U+0085", {{"status", 400}, {"json", {{"message", "a\xC2\x85"}}}},
       "Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard."},
      {"HTML error page", {{"status", 502}, {"body", "<html>oops</html>"}}, "De synchronisatiedienst gaf geen geldig antwoord."},
      {"exactly the cap", {{"bodySize", 1'500'000}}, "De synchronisatiedienst gaf geen geldig antwoord."},
      {"one byte over the cap", {{"bodySize", 1'500'001}}, "De serverreactie is te groot."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(call(c.answer)), c.want) << c.name;
}

TEST_F(DeviceSyncFlow, OnlyTheMakersHttpsHostIsUsed) {
  Device d;
  // Each variant starts as a copy of the working service and changes one field, so the refusal can
  // only come from that field: the scheme and port in one, the permitted host in the next, an
  // unparsable address in the last.
  SyncService plain = d.services.service;
  plain.base = "http://127.0.0.1:1/api/tessaryn/";
  SyncService other = d.services.service;
  other.allowed_host = "api.quorvantis.nl";
  SyncService broken = d.services.service;
  broken.base = "not an address";
  for (const auto* s : {&plain, &other})
    EXPECT_EQ(error_of(sync_service_request(d.w.state, d.token, *s, "read", json::object())),
              "Deze versie heeft geen geldig synchronisatieadres.");
  EXPECT_EQ(error_of(sync_service_request(d.w.state, d.token, broken, "read", json::object())),
            "Het synchronisatieadres is ongeldig.");
  // The service is valid here; the request is refused because its fields are an array and cannot
  // be merged into a JSON object.
  EXPECT_EQ(error_of(sync_service_request(d.w.state, d.token, d.services.service, "read", json::array())),
            "Ongeldig synchronisatieverzoek.");
  // Refusal has to come before anything is sent. The check matters most for the changed host and
  // the array, which keep the fixture's own base address.
  EXPECT_TRUE(fake().requests().empty());
}

// ---- Frame.

TEST_F(DeviceSyncFlow, FrameRefusals) {
  Device d;
  // A null input and an action that is not text share one sentence; a text that matches no action
  // gets another. Action names are case sensitive, so "Status" is unknown.
  EXPECT_EQ(error_of(d.run(nullptr)), "Kies een synchronisatieactie.");
  EXPECT_EQ(error_of(d.run({{"action", 5}})), "Kies een synchronisatieactie.");
  EXPECT_EQ(error_of(d.run({{"action", "Status"}})), "Deze synchronisatieactie wordt niet ondersteund.");
  EXPECT_EQ(error_of(device_sync(d.services, std::string(43, 'x'), {{"action", "status"}})),
            "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.");
  // Sets the flag by hand to stand for an action in progress. Even the harmless status is refused
  // then, so two actions never overlap on one SyncState.
  d.sync.busy = true;
  EXPECT_EQ(error_of(d.run({{"action", "status"}})), "Er loopt al een synchronisatie. Wacht tot deze klaar is.");
  d.sync.busy = false;
  EXPECT_EQ(d.ok({{"action", "status"}}).dump(), R"({"linked":false})");
  EXPECT_FALSE(d.sync.busy) << "cleared after the action";
  // Consent must be the JSON value true. The text "true" does not count, and the same rule returns
  // for "confirmed" in the revoke and restore actions.
  EXPECT_EQ(error_of(d.run({{"action", "enable"}, {"consent", "true"}})),
            "Bevestig eerst de optionele, versleutelde synchronisatie.");
  EXPECT_EQ(error_of(d.run({{"action", "preferences"}, {"automatic", true}})),
            "Koppel deze administratie eerst aan je andere apparaat.");
}

TEST_F(DeviceSyncFlow, APendingCloseRefusesAndAnActionCountsAsRunning) {
  Device d;
  // An open close request blocks every action tried here, including one that changes nothing, so
  // the program cannot close halfway through an action.
  auto request = lifecycle::open_close_request(d.lifecycle, "close");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(error_of(d.run({{"action", "status"}})),
            "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.");
  // A refusal by the lifecycle must not leave the flag set; otherwise each later action would be
  // told that a synchronisation is still running.
  EXPECT_FALSE(d.sync.busy);
}

TEST_F(DeviceSyncFlow, SecondParentCannotManageDevices) {
  Device d;
  // Replaces the device's token with that of the second parent. Consent is given below, so the
  // role is the one thing left to refuse.
  d.token = d.w.install(d.w.second_parent_session());
  EXPECT_EQ(error_of(d.run({{"action", "enable"}, {"consent", true}})),
            "Alleen de beheerouder koppelt en ontkoppelt apparaten.");
}

TEST_F(DeviceSyncFlow, EnableExchangeStopAndEnableAgain) {
  Device d;
  d.set_ledger(ledger_with("a"));
  EXPECT_EQ(d.ok({{"action", "enable"}, {"consent", true}}).dump(), R"({"reload":true,"state":"enabled"})");
  // The order matters: the channel has to exist before data goes into it, and the commit comes
  // last, so a cut-off upload never becomes the current revision.
  EXPECT_EQ(operations(), (std::vector<std::string>{"create", "chunk_put", "commit"}));
  const Config first = d.config();
  EXPECT_EQ(first.revision, 1u);
  EXPECT_EQ(first.role, "owner");
  json status = d.ok({{"action", "status"}});
  EXPECT_EQ(status.dump(),
            R"({"automatic":true,"lastSyncAt":1700000000,"linked":true,"pendingChanges":false,"revision":1,"role":"owner"})");
  EXPECT_EQ(error_of(d.run({{"action", "enable"}, {"consent", true}})), "Deze administratie is al gekoppeld.");

  // Drops the canned answers but relies on the double keeping the channel that enable stored,
  // since the exchange below must find revision 1 and answer "current".
  fake().script({});
  EXPECT_EQ(d.ok({{"action", "exchange"}}).dump(), R"({"state":"current"})");
  d.set_ledger(ledger_with("b"));
  // The changed ledger no longer matches the baseline of the last exchange. With the service still
  // at revision 1 there is nothing to review, so the next exchange pushes directly and moves the
  // record to revision 2.
  EXPECT_EQ(d.ok({{"action", "status"}})["pendingChanges"], true);
  EXPECT_EQ(d.ok({{"action", "exchange"}}).dump(), R"({"state":"pushed"})");
  EXPECT_EQ(d.config().revision, 2u);

  EXPECT_EQ(error_of(d.run({{"action", "preferences"}, {"automatic", "no"}})), "Kies een geldige synchronisatievoorkeur.");
  EXPECT_EQ(d.ok({{"action", "preferences"}, {"automatic", false}}).dump(), R"({"automatic":false})");
  EXPECT_EQ(d.ok({{"action", "devices"}})["role"], "owner");
  EXPECT_EQ(error_of(d.run({{"action", "revoke"}, {"confirmed", "true"}})),
            "Bevestig eerst welk apparaat je wilt ontkoppelen.");

  EXPECT_EQ(error_of(d.run({{"action", "stop"}})), "Bevestig eerst het stoppen van synchronisatie.");
  fake().script({});
  EXPECT_EQ(d.ok({{"action", "stop"}, {"confirmed", true}}).dump(), R"({"stopped":true})");
  EXPECT_EQ(operations().back(), "erase");
  // Stopping keeps the record and marks it as stopped. That is why status still knows the role,
  // while linked and automatic are false and exchange has its own sentence instead of the one for
  // an account that was never linked.
  status = d.ok({{"action", "status"}});
  EXPECT_EQ(status["linked"], false);
  EXPECT_EQ(status["automatic"], false);
  EXPECT_EQ(status["role"], "owner");
  EXPECT_EQ(error_of(d.run({{"action", "exchange"}})),
            "Synchronisatie is gestopt. Je lokale administratie blijft beschikbaar.");

  // Enabling after a stop starts a new channel with a new key. The stopped record moves to the
  // archive under its old channel id, because safety copies sealed with the old key can be opened
  // only as long as that key is kept.
  EXPECT_EQ(d.ok({{"action", "enable"}, {"consent", true}}).dump(), R"({"reload":true,"state":"enabled"})");
  const Config second = d.config();
  EXPECT_NE(second.channel_id, first.channel_id);
  EXPECT_NE(second.key, first.key);
  auto archived = d.w.read_record(d.owner, std::string(kArchivePrefix) + first.channel_id);
  ASSERT_TRUE(archived);
  auto old = parse_config(*archived);
  ASSERT_TRUE(old);
  EXPECT_TRUE(old->stopped);
  EXPECT_EQ(old->key, first.key);
}

TEST_F(DeviceSyncFlow, FailedServiceLeavesTheStoredRecord) {
  Device d;
  ASSERT_TRUE(d.run({{"action", "enable"}, {"consent", true}}));
  // The raw text of the record is kept, so the comparison after the failed stop covers each field,
  // not just the stopped mark.
  const std::string before = *d.w.read_record(d.owner, kConfigKey);
  // If the service cannot erase the channel, the device must stay linked. Marking it stopped at
  // this point would leave the channel at the service with no action left to remove it.
  fake().script({{"erase", json::array({json{{"status", 500}, {"json", json::object()}}})}});
  EXPECT_EQ(error_of(d.run({{"action", "stop"}, {"confirmed", true}})),
            "Synchronisatie is tijdelijk niet beschikbaar. Je lokale gegevens blijven bewaard.");
  EXPECT_EQ(*d.w.read_record(d.owner, kConfigKey), before);
  // A fractional revision is treated like a missing one; it is not rounded to 0 or 1.
  fake().script({{"read", json::array({json{{"json", {{"revision", 0.5}}}}})}});
  EXPECT_EQ(error_of(d.run({{"action", "exchange"}})), "De synchronisatieversie ontbreekt.");
  // Revision 1 equals the revision that enable stored, yet the manifest is still checked. One that
  // holds nothing but an empty chunk list counts as coming from a different program version.
  fake().script({{"read", json::array({json{{"json", {{"revision", 1}, {"manifest", {{"chunks", json::array()}}}}}}})}});
  EXPECT_EQ(error_of(d.run({{"action", "exchange"}})),
            "Werk beide apparaten bij naar dezelfde versie voordat je verder synchroniseert.");
}

// ---- Two devices.

std::size_t copies_in(Device& d) { return d.copies(); }

// Walks through a whole pairing in order: invite, join, pending, approve, claim, then exchange and
// apply. Refusals are tried between the steps, and the flow must carry on after each one, so a
// refused call may not use up the invitation, the pairing or the review.
TEST_F(DeviceSyncFlow, PairThenTakeOverAndSettleAConflict) {
  Device owner_device, member_device;
  owner_device.set_ledger(ledger_with("owner"));
  // The stores are chosen to cover three outcomes of a takeover: inzicht-plus exists on both
  // devices, jaarplanner only on the owner's and begeleider only on the member's.
  owner_device.w.write_record(owner_device.owner, "__premium_inzicht-plus_v1", R"({"data":{},"revision":2})");
  owner_device.w.write_record(owner_device.owner, "__premium_jaarplanner_v1", R"({"data":{},"revision":4})");
  member_device.set_ledger(ledger_with("member"));
  member_device.w.write_record(member_device.owner, "__premium_inzicht-plus_v1", R"({"data":{},"revision":7})");
  member_device.w.write_record(member_device.owner, "__premium_begeleider_v1", R"({"data":{},"revision":1})");
  ASSERT_TRUE(owner_device.run({{"action", "enable"}, {"consent", true}}));

  EXPECT_EQ(error_of(owner_device.run({{"action", "approve"}, {"confirmed", true}})),
            "Het koppelverzoek is verlopen of gewijzigd.");
  const json invite = owner_device.ok({{"action", "invite"}});
  EXPECT_EQ(invite["state"], "inviting");
  EXPECT_EQ(owner_device.ok({{"action", "pending"}}).dump(), R"({"state":"waiting"})");
  // An invitation is open now, but no device has joined, so there is no request to approve. Before
  // the invite the same call was answered as an expired request.
  EXPECT_EQ(error_of(owner_device.run({{"action", "approve"}, {"confirmed", true}})),
            "Controleer eerst beide apparaten.");

  EXPECT_EQ(error_of(member_device.run({{"action", "join"}, {"code", invite["code"]}})),
            "Bevestig dat dit lokale account aan de andere administratie wordt gekoppeld. De bestaande stand wordt "
            "veilig gekopieerd voordat die wordt vervangen.");
  EXPECT_EQ(error_of(member_device.run({{"action", "claim"}})), "Het koppelverzoek is verlopen. Begin opnieuw.");
  const json joined = member_device.ok({{"action", "join"}, {"code", invite["code"]}, {"confirmed", true}});
  EXPECT_EQ(joined["state"], "confirm_on_owner");
  // Claiming before the owner approves is no error; the member can keep asking until the answer
  // changes.
  EXPECT_EQ(member_device.ok({{"action", "claim"}}).dump(), R"({"state":"waiting"})");

  const json pending = owner_device.ok({{"action", "pending"}});
  EXPECT_EQ(pending["state"], "confirm");
  EXPECT_EQ(pending["checkCode"], joined["checkCode"]) << "both screens show the same code";
  EXPECT_EQ(pending["platform"], "Windows");
  EXPECT_EQ(error_of(owner_device.run({{"action", "approve"}, {"requestId", pending["requestId"]}})),
            "Vergelijk en bevestig eerst de controlecode op beide apparaten.");
  // The id ties the approval to the request whose check code the owner compared. Confirmation
  // alone does not approve whatever request happens to be waiting.
  EXPECT_EQ(error_of(owner_device.run({{"action", "approve"}, {"requestId", "other"}, {"confirmed", true}})),
            "Het koppelverzoek is verlopen of gewijzigd.");
  ASSERT_TRUE(owner_device.run({{"action", "approve"}, {"requestId", pending["requestId"]}, {"confirmed", true}}));

  EXPECT_EQ(member_device.ok({{"action", "claim"}}).dump(), R"({"reload":true,"state":"paired"})");
  EXPECT_EQ(copies_in(member_device), 1u) << "the member's own state is copied before anything can replace it";
  EXPECT_EQ(member_device.config().key, owner_device.config().key);
  json status = member_device.ok({{"action", "status"}});
  EXPECT_EQ(status["linked"], true);
  EXPECT_EQ(status["role"], "member");
  // Pairing transfers the key but no administration yet: the member is at revision 0 and its own
  // ledger is still in place. That ledger is not reported as a pending change, so the first
  // exchange offers the owner's version as "incoming" and not as a conflict.
  EXPECT_EQ(status["revision"], 0);
  EXPECT_EQ(status["pendingChanges"], false);
  EXPECT_EQ(error_of(member_device.run({{"action", "join"}, {"code", invite["code"]}, {"confirmed", true}})),
            "Dit lokale account is al gekoppeld.");
  EXPECT_EQ(error_of(member_device.run({{"action", "invite"}})), "Maak een koppelcode op het hoofdapparaat.");

  // The first exchange of the member offers the owner's version.
  const json review = member_device.ok({{"action", "exchange"}});
  EXPECT_EQ(review["state"], "incoming");
  EXPECT_EQ(json::parse(review["remoteMain"].get<std::string>())["payments"][0]["note"], "owner");
  EXPECT_EQ(review["remote"]["moduleRecords"], 2);
  EXPECT_GT(review["differences"]["total"], 0);
  EXPECT_EQ(error_of(member_device.run({{"action", "apply"}, {"reviewId", "x"}, {"choice", "remote"}})),
            "Dit synchronisatievoorstel is verlopen. Controleer opnieuw.");
  // An incoming review has no local change to defend, so "local" is not on offer. Choosing
  // "remote" needs no separate confirmation here, unlike a conflict.
  EXPECT_EQ(error_of(member_device.run({{"action", "apply"}, {"reviewId", review["reviewId"]}, {"choice", "local"}})),
            "Kies een beschikbare administratieversie.");
  EXPECT_EQ(error_of(member_device.run({{"action", "apply"}, {"reviewId", review["reviewId"]}})),
            "Kies welke stand je wilt behouden.");
  EXPECT_EQ(member_device.ok({{"action", "apply"}, {"reviewId", review["reviewId"]}, {"choice", "remote"}}).dump(),
            R"({"reload":true,"state":"applied"})");
  auto& m = member_device;
  EXPECT_EQ(json::parse(*m.w.read_record(m.owner, kLedger))["payments"][0]["note"], "owner");
  // The owner's store is at revision 2 and the member's at 7. The content is taken over, but the
  // number becomes 7 + 1 = 8, so it never runs backwards on this device.
  EXPECT_EQ(json::parse(*m.w.read_record(m.owner, "__premium_inzicht-plus_v1"))["revision"], 8)
      << "the local revision goes on";
  // The member had no such store, so counting starts at 1 and the owner's revision 4 is not
  // copied.
  EXPECT_EQ(json::parse(*m.w.read_record(m.owner, "__premium_jaarplanner_v1"))["revision"], 1);
  EXPECT_FALSE(m.w.read_record(m.owner, "__premium_begeleider_v1")) << "a store the other device lacks disappears";
  auto audit = m.w.read_record(m.owner, "__household_audit_v1");
  ASSERT_TRUE(audit);
  EXPECT_NE(audit->find("administration.synchronized"), std::string::npos);
  EXPECT_EQ(m.config().revision, 1u);
  // Module revisions 8 and 1 differ from the owner's 2 and 4, and an audit record was added, yet
  // none of this may show up as a local change. Otherwise every takeover would cause a push
  // straight back.
  EXPECT_EQ(m.ok({{"action", "status"}})["pendingChanges"], false);
  EXPECT_EQ(m.ok({{"action", "exchange"}}).dump(), R"({"state":"current"})");

  // Both edit offline; the owner pushes first, the member must choose.
  owner_device.set_ledger(ledger_with("owner 2"));
  m.set_ledger(ledger_with("member 2"));
  EXPECT_EQ(owner_device.ok({{"action", "exchange"}}).dump(), R"({"state":"pushed"})");
  // The owner has moved the service from revision 1 to 2, while the member still stands on 1 with
  // an edit of its own. Neither side can be taken without losing the other, hence "conflict".
  const json conflict = m.ok({{"action", "exchange"}});
  EXPECT_EQ(conflict["state"], "conflict");
  EXPECT_EQ(error_of(m.run({{"action", "apply"}, {"reviewId", conflict["reviewId"]}, {"choice", "local"}})),
            "Bekijk eerst beide versies en bevestig je keuze. Beide versies worden veilig bewaard.");
  const auto copies_before = copies_in(m);
  EXPECT_EQ(m.ok({{"action", "apply"}, {"reviewId", conflict["reviewId"]}, {"choice", "local"}, {"confirmed", true}})
                .dump(),
            R"({"reload":true,"state":"applied"})");
  // Settling a conflict adds two copies, one for each version, so the rejected side can still be
  // restored.
  EXPECT_EQ(copies_in(m), copies_before + 2);
  // The member's version goes on top of the owner's revision 2 as revision 3. The owner has not
  // edited since its own push, so it sees this as "incoming" below.
  EXPECT_EQ(m.config().revision, 3u);
  // The owner now receives the member's version.
  const json incoming = owner_device.ok({{"action", "exchange"}});
  EXPECT_EQ(incoming["state"], "incoming");
  EXPECT_EQ(json::parse(incoming["remoteMain"].get<std::string>())["payments"][0]["note"], "member 2");
}

TEST_F(DeviceSyncFlow, AnEnableCutShortCompletesAtTheNextExchange) {
  Device d;
  // Lets create and chunk_put succeed and fails only the commit, the last step of enabling.
  fake().script({{"commit", json::array({json{{"status", 503}, {"json", {{"message", "Onderhoud."}}}}})}});
  EXPECT_EQ(error_of(d.run({{"action", "enable"}, {"consent", true}})), "Onderhoud.");
  // The connection record is stored before the commit succeeds. Revision 0 with an empty baseline
  // marks a channel without a finished upload. The key is thereby kept, and the next exchange
  // completes the work where a second enable is refused.
  EXPECT_EQ(d.config().revision, 0u);
  EXPECT_EQ(d.config().baseline_hash, "");
  EXPECT_EQ(error_of(d.run({{"action", "enable"}, {"consent", true}})), "Deze administratie is al gekoppeld.");
  fake().script({});
  EXPECT_EQ(d.ok({{"action", "exchange"}}).dump(), R"({"reload":false,"state":"pushed"})");
  EXPECT_EQ(operations().front(), "create") << "the owner creates the channel before every exchange";
  EXPECT_EQ(d.config().revision, 1u);
}

TEST_F(DeviceSyncFlow, ReviewIsRefusedOnceTheLocalStateMoved) {
  Device a, b;
  ASSERT_TRUE(a.run({{"action", "enable"}, {"consent", true}}));
  // Device b takes a's connection record as if it had paired, with its own different administration.
  b.w.write_record(b.owner, kConfigKey, [&] {
    Config c = a.config();
    c.role = "member";
    // Revision 0 and an empty baseline say that nothing has been exchanged yet. Together with a
    // differing ledger this leads to "conflict", whereas the member that really paired in
    // PairThenTakeOverAndSettleAConflict got "incoming".
    c.revision = 0;
    c.baseline_hash = "";
    return serialize_config(c);
  }());
  b.set_ledger(ledger_with("b"));
  const json review = b.ok({{"action", "exchange"}});
  ASSERT_EQ(review["state"], "conflict") << review.dump();
  // Edits the ledger between review and apply. The review was made against "b", so applying the
  // remote version now would wipe out "b edited", which the user never saw in the comparison.
  b.set_ledger(ledger_with("b edited"));
  EXPECT_EQ(error_of(b.run({{"action", "apply"}, {"reviewId", review["reviewId"]}, {"choice", "remote"}, {"confirmed", true}})),
            "Er zijn nieuwe lokale wijzigingen. Controleer beide versies opnieuw.");
  EXPECT_TRUE(**b.sync.review.lock()) << "a failed apply keeps the review";
  EXPECT_EQ(json::parse(*b.w.read_record(b.owner, kLedger))["payments"][0]["note"], "b edited");
}

TEST_F(DeviceSyncFlow, SecondRequestForTheSameCodeAndATamperedKey) {
  Device owner_device, first, second;
  ASSERT_TRUE(owner_device.run({{"action", "enable"}, {"consent", true}}));
  const json invite = owner_device.ok({{"action", "invite"}});
  ASSERT_TRUE(first.run({{"action", "join"}, {"code", invite["code"]}, {"confirmed", true}}));
  const json seen = owner_device.ok({{"action", "pending"}});
  ASSERT_EQ(seen["state"], "confirm");
  // A second device joins with the same code after the owner has already seen the first request.
  // The owner's next look must fail, since its check code belonged to another device.
  ASSERT_TRUE(second.run({{"action", "join"}, {"code", invite["code"]}, {"confirmed", true}}));
  EXPECT_EQ(error_of(owner_device.run({{"action", "pending"}})), "Het koppelverzoek is ondertussen gewijzigd.");

  // The first device receives a key sealed under some other pairing key.
  common::SystemRandom random;
  // Answers the claim as approved, but with a wrapped key that was not sealed for this pairing.
  // Approval by the service is not enough; the member must be able to open the key itself.
  fake().script({{"pair_status",
                  json::array({json{{"json", {{"status", "approved"},
                                              {"wrappedKey", {{"nonce", "AAAAAAAAAAAAAAAA"},
                                                              {"ciphertext", std::string(64, 'A')}}}}}}})}});
  EXPECT_EQ(error_of(first.run({{"action", "claim"}})),
            "De apparaatcodes horen niet bij elkaar. Er wordt niets gekoppeld.");
  EXPECT_TRUE(**first.sync.pairing.lock()) << "the pairing is kept";
  // No connection record may be written before the key has been opened, or the account would count
  // as linked without a usable key.
  EXPECT_FALSE(first.w.read_record(first.owner, kConfigKey));
}

TEST_F(DeviceSyncFlow, SafetyCopiesAndTheRecordThatOpensThem) {
  Device d;
  ASSERT_TRUE(d.run({{"action", "enable"}, {"consent", true}}));
  const Config current = d.config();
  // Has the right format name but a schemaHash of "x", so it fails the comparison with this
  // program's own schema.
  const std::string other_engines =
      json{{"format", "TessarynSnapshot/1"}, {"records", {{kLedger, ledger_with("x").dump()}}}, {"schemaHash", "x"}}
          .dump();
  EXPECT_EQ(sentence_of(make_safety_copy(d.w.state, d.token, d.w.fx.random, current, other_engines)),
            "Werk beide apparaten bij naar dezelfde versie. Een andere rekenversie wordt niet overgenomen.")
      << "a copy of a snapshot that fails its check writes nothing";
  EXPECT_EQ(copies_in(d), 0u);

  // The id of the current channel gives the current record without needing an archive entry.
  auto same = config_for_channel(d.w.state, d.token, current, current.channel_id);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->key, current.key);
  EXPECT_EQ(sentence_of(config_for_channel(d.w.state, d.token, current, "abc")), "Het kopienummer is ongeldig.");
  // Sixty-four capitals are accepted as a well-formed id, unlike "abc". The lookup then finds no
  // archived record, so the sentence is about another administration and not about the number.
  std::string upper(64, 'A');
  EXPECT_EQ(sentence_of(config_for_channel(d.w.state, d.token, current, upper)),
            "Deze kopie hoort bij een andere administratie.");
  // Here an archived record does exist but cannot be parsed, which must be told apart from having
  // none.
  d.w.write_record(d.owner, std::string(kArchivePrefix) + std::string(64, 'a'), "{}");
  EXPECT_EQ(sentence_of(config_for_channel(d.w.state, d.token, current, std::string(64, 'a'))),
            "De eerdere koppelgegevens zijn ongeldig.");
}

TEST_F(DeviceSyncFlow, LockingEmptiesThePairingAndReview) {
  Device d;
  ASSERT_TRUE(d.run({{"action", "enable"}, {"consent", true}}));
  ASSERT_TRUE(d.run({{"action", "invite"}}));
  EXPECT_TRUE(**d.sync.pairing.lock());
  // Locking has to drop these in-memory states, since a pairing begun in one unlocked session must
  // not be finished in the next.
  reset_sync_session_state(d.sync);
  EXPECT_FALSE(**d.sync.pairing.lock());
  EXPECT_FALSE(**d.sync.review.lock());
}

}  // namespace
}  // namespace tessaryn::device_sync
