// The live bank connection against a loopback double of the maker's bank service: the client, the stored
// connection, the command frame and its actions, and the account read.
#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <type_traits>
#include <utility>

#include "../fakes/bank_service.h"
#include "ais_live/account_read.h"
#include "ais_live/bank_connection.h"
#include "ais_live/bank_service.h"
#include "ais_live/live_checks.h"
#include "ais_live/live_operation.h"
#include "household_fixture.h"
#include "vault/record_store.h"

namespace tessaryn::ais_live {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// 2023-11-14 22:13:20 UTC, the second from which the expiry times in these tests are counted.
constexpr std::int64_t kNow = 1'700'000'000;
constexpr const char* kSessionGone =
    "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.";
constexpr const char* kUidA = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kUidB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// Its check digits are right for this account number. The account read verifies them: the same
// number with 00 in their place is refused further down.
constexpr const char* kIban = "NL91ABNA0417164300";
// Exactly 43 characters, the length a consent handle must have; 42 and 44 are refused in
// StartRefusals.
const std::string kHandle(43, 'h');
// The prefix and the length both matter: v1.short is refused as a session token in ClaimOutcomes.
const std::string kBankToken = "v1." + std::string(60, 't');
constexpr const char* kConsentUrl =
    "https://tilisy.enablebanking.com/ais/start?sessionid=0f8fad5b-d9cb-469f-a165-70867728950e&locale=NL";

// Fields left out stay absent, so a test names only the ones it is about.
Account acct(std::string uid, std::optional<std::string> label = std::nullopt,
             std::optional<std::string> last4 = std::nullopt, std::optional<std::string> type = std::nullopt,
             std::optional<std::uint64_t> synced = std::nullopt) {
  return Account{std::move(uid), std::move(label), std::move(last4), std::move(type), synced};
}

// An unexpected success comes back as its dumped answer behind a marker, so it cannot match an
// expected sentence and the failure output shows what arrived.
std::string error_of(const Result<nlohmann::ordered_json>& r) { return r ? "(ok) " + r->dump() : r.error().message; }
std::string error_of(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message; }

json answer(json value, int status = 200) { return json{{"status", status}, {"json", std::move(value)}}; }
// An answer the double holds back until the test releases `gate`.
json held(const std::string& gate, json value) { return json{{"holdUntil", gate}, {"json", std::move(value)}}; }

// Waits for a condition that another thread or the double brings about; false when it never came.
template <typename Condition>
bool eventually(Condition condition) {
  // Measured on the steady clock because the test's own clock stands still. The 30 seconds are
  // spent only when the condition never comes true; otherwise the loop ends within about 5 ms of
  // it.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}
// Each account has both a label and last digits. Tests that need incomplete metadata erase these
// fields afterwards.
json accounts_json(std::initializer_list<const char*> uids) {
  json list = json::array();
  for (const char* uid : uids) list.push_back(json{{"uid", uid}, {"label", "Betaalrekening"}, {"ibanLast4", "4300"}});
  return list;
}
// A booked row with the fields the account read needs. The entry reference serves as its lasting
// id, and a booked row without one makes the whole read fail.
json booked(const std::string& id, const std::string& amount = "12.50") {
  return json{{"status", "BOOK"}, {"entry_reference", id}, {"booking_date", "2024-03-05"},
              {"transaction_amount", {{"amount", amount}, {"currency", "EUR"}}}, {"credit_debit_indicator", "CRDT"},
              {"remittance_information", json::array({"Huur"})}};
}
// A null key means the last page and leaves the field out. An empty string is still sent, which
// lets a test check that an empty key is refused.
json page(json transactions, json key = nullptr) {
  json p{{"transactions", std::move(transactions)}};
  if (!key.is_null()) p["continuation_key"] = std::move(key);
  return p;
}
// The first answer of a read carries the account and its balances next to the transactions; later
// answers are bare pages. Without an account argument it describes a valid private account in
// euro.
json first_read(json transactions_page, json account = nullptr) {
  if (account.is_null()) account = json{{"currency", "EUR"}, {"account_id", {{"iban", kIban}}}, {"usage", "PRIV"}};
  json balances = json::array({json{{"balance_type", "ITAV"},
                                    {"balance_amount", {{"amount", "150.25"}, {"currency", "EUR"}}},
                                    {"reference_date", "2023-11-14"}}});
  return json{{"account", std::move(account)}, {"balances", {{"balances", std::move(balances)}}},
              {"transactions", std::move(transactions_page)}};
}

class AisLiveTest : public ::testing::Test {
 protected:
  // One double serves the whole suite. Scripting it anew also empties its list of recorded
  // requests, so the fixture's constructor gives each test a clean start and request counts begin
  // again at each script call.
  static void SetUpTestSuite() { service_ = new fakes::FakeBankService(folder_.path() / "fake"); }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  AisLiveTest() {
    w.add_household();
    // A second copy of the owner's session, used to read and write records directly. The installed
    // one is reached through its token.
    owner = w.owner_session();
    token = w.install(w.owner_session());
    service_->script({});
  }

  Result<nlohmann::ordered_json> live(const json& request, std::string_view with = {}) {
    // An empty token stands for the owner's, so only tests about another session pass one.
    return ais_live(services, with.empty() ? std::string_view(token) : with, request);
  }
  // Gives the judged outcome: an error sentence, or the JSON object of a successful answer.
  // request below returns the status and value before that judgement.
  Result<json> call(std::string_view action, json body) {
    auto client = common::build_http_client(services.service.http);
    // Built anew for each call from the current settings, so a test can change services.service
    // first.
    EXPECT_TRUE(client);
    return bank_service_call(w.state, token, *client, services.service, action, std::move(body));
  }
  Result<ServiceAnswer> request(std::string_view action, json body) {
    auto client = common::build_http_client(services.service.http);
    EXPECT_TRUE(client);
    return bank_service_request(w.state, token, *client, services.service, action, std::move(body));
  }

  // Writes the record past the commands, so a test can start from a connection that no scripted
  // start or claim produced.
  void store(const Connection& c) { w.write_record(owner, kConnectionRecordKey, serialize_connection(c)); }
  std::optional<std::string> stored_text() { return w.read_record(owner, kConnectionRecordKey); }
  Connection stored() {
    auto text = stored_text();
    // No record reads as an empty connection, while a record that cannot be parsed fails the test.
    // Tests that need to tell an absent record from an empty one use stored_text.
    if (!text) return {};
    auto c = parse_connection(*text);
    EXPECT_TRUE(c) << *text;
    return c ? *c : Connection{};
  }
  static Connection pending_connection(std::uint64_t expires = kNow + 600) {
    Connection c;
    c.pending = Pending{kHandle, "ING", expires};
    return c;
  }
  // Valid for a day and at metadata version 2, so status does not contact the service. Version 0
  // makes status fetch the account details first, and an expiry of kNow makes the connection
  // expired.
  static Connection authorized_connection(std::uint8_t version = 2, std::uint64_t expires = kNow + 86'400) {
    Connection c;
    Authorized a;
    a.session_token = kBankToken;
    a.bank_name = "ING";
    a.expires_at = expires;
    // One account with details and one without, so a test can see both how fields are kept and how
    // absent ones are answered.
    a.accounts = {acct(kUidA, "Betaalrekening", "4300", "personal", std::nullopt), acct(kUidB)};
    a.account_metadata_version = version;
    c.authorized = a;
    return c;
  }

  static testing::TempDir folder_;
  static fakes::FakeBankService* service_;
  testing::HouseholdWorld w;
  vault::Session owner;
  std::string token;
  lifecycle::LifecycleState lifecycle{w.fx.dir.path() / "data", {}, w.fx.random};
  LiveBankOperation operation;
  std::vector<std::string> opened;
  // Built from the world, the lifecycle, the operation flag and the list of opened addresses, so
  // it has to stay declared after them.
  LiveServices services{w.state, lifecycle, operation, w.fx.clock,
                        BankService{service_->base(), {.extra_ca_file = service_->ca_file()}},
                        ConsentHosts{},
                        [this](std::string_view address) -> Result<void> {
                          // Records the address instead of starting a browser, so a test can check
                          // that it was opened or that nothing was.
                          opened.emplace_back(address);
                          return {};
                        }};
};

testing::TempDir AisLiveTest::folder_;
fakes::FakeBankService* AisLiveTest::service_ = nullptr;

// ---- the service client -------------------------------------------------------------------------

TEST_F(AisLiveTest, ClientSendsTheIdentityOverTheCallersFieldsAsSortedJson) {
  service_->script({{"banks", {answer(json{{"banks", json::array()}})}}});
  // accountId and appVersion try to pass as the caller's own and must be replaced by the session's
  // values; extra is unknown to the client and must go through unchanged.
  auto r = call("banks", json{{"accountId", "mine"}, {"appVersion", "9.9.9"}, {"extra", 1}});
  ASSERT_TRUE(r) << r.error().message;
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["contentType"], "application/json");
  const json& body = requests[0]["body"];
  EXPECT_EQ(body["accountId"], testing::kOwner);
  EXPECT_EQ(body["appVersion"], "0.7.15");
  EXPECT_EQ(body["groupId"], "a0b1c2d3-e4f5-4a6b-8c7d-8e9f0a1b2c3d");
  EXPECT_EQ(body["groupSecret"], "s");
  EXPECT_EQ(body["extra"], 1);
}

TEST(BankRequestBody, IsTheCompactSortedJsonWithTheIdentityBuiltInWipedBytes) {
  // The body holds the group secret. These checks make the build fail if the body is ever built or
  // sent in a type other than SecureBytes.
  static_assert(std::is_same_v<decltype(bank_request_body(json::object(), std::declval<const vault::RequestIdentity&>())),
                               SecureBytes>);
  static_assert(std::is_same_v<decltype(common::HttpRequest::body), SecureBytes>);
  struct Case {
    const char* name;
    json fields;
    std::string secret;
  };
  // The fields sort on both sides of groupSecret, and the last secret holds quotes, a backslash,
  // control characters and a two-byte letter, so a mistake in placing or escaping the secret
  // changes the compared bytes. An array in place of an object counts as no fields at all.
  const std::vector<Case> cases = {
      {"no fields", json::object(), std::string(43, 's')},
      {"not an object", json::array({1}), "abc-DEF_123"},
      {"fields on both sides of the secret, own identity fields replaced",
       json{{"accountUid", "u-1"}, {"groupSecret", "mine"}, {"groupId", "mine"}, {"sessionToken", "t"}, {"zeta", {{"b", 1}, {"a", nullptr}}},
            {"appVersion", "9.9.9"}, {"\u00e9", "\u00e9\n\"\\"}},
       "plain"},
      {"a secret that needs escaping", json{{"bankName", "ING"}}, std::string("q\"b\\c\x01\n\t\x7f\xc3\xa9", 11)},
  };
  for (const auto& c : cases) {
    const vault::RequestIdentity identity{"group-1", SecureBytes(std::string_view(c.secret)), "account-1"};
    // The expected text comes from the JSON library, whose default object keeps its keys sorted.
    // The body must match that dump byte for byte, identity fields included.
    json expected = c.fields.is_object() ? c.fields : json::object();
    expected["groupId"] = "group-1";
    expected["groupSecret"] = c.secret;
    expected["accountId"] = "account-1";
    expected["appVersion"] = "0.7.15";
    const SecureBytes body = bank_request_body(c.fields, identity);
    EXPECT_EQ(body.view(), expected.dump()) << c.name;
  }
}

TEST_F(AisLiveTest, ClientJudgesStatusAndBody) {
  // Status and body both count: 410 is a refusal even with a well-formed object, and a 200 with an
  // array, plain text or nothing is one too. A body of exactly the cap is still read and then
  // refused for its content; one byte more gets the size sentence instead.
  struct Case {
    const char* name;
    json scripted;
    std::string expected;  // "" for success
  } cases[] = {
      {"object", answer(json{{"ok", true}}), ""},
      {"array", answer(json::array({1})), "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw."},
      {"text ok", json{{"body", "ok"}}, "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw."},
      {"empty", json{{"body", ""}}, "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw."},
      {"gone", answer(json{{"ok", true}}, 410),
       "De banktoestemming is verlopen. Verwijder de oude koppeling en geef opnieuw toestemming."},
      {"too many", json{{"status", 429}, {"body", "slow down"}},
       "Er zijn te veel verzoeken. Wacht even en probeer het opnieuw."},
      {"server error", answer(json::object(), 500),
       "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw."},
      {"at cap", json{{"bodySize", kMaxServiceAnswerBytes}},
       "De bankservice kon je verzoek niet verwerken. Probeer het later opnieuw."},
      {"over cap", json{{"bodySize", kMaxServiceAnswerBytes + 1}}, "De serverreactie is te groot."},
  };
  for (const auto& c : cases) {
    service_->script({{"claim", {c.scripted}}});
    auto r = call("claim", json::object());
    EXPECT_EQ(r ? std::string() : r.error().message, c.expected) << c.name;
  }
  // The pair itself is not judged.
  service_->script({{"cancel", {json{{"body", "ok"}}}}, {"disconnect", {answer(json::array({1}), 200)}}});
  // Plain text is no error at this level: the status comes through and the value is null.
  auto text = request("cancel", json::object());
  ASSERT_TRUE(text);
  EXPECT_EQ(text->status, 200);
  EXPECT_TRUE(text->value.is_null());
  auto list = request("disconnect", json::object());
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->value.is_array());
}

TEST_F(AisLiveTest, ClientDropsAnAnswerWhenTheSessionChangedMeanwhile) {
  // The gate holds the answer back, so the session can be replaced between sending and receiving.
  const std::string gate = service_->gate("banks");
  service_->script({{"banks", {held(gate, {{"banks", json::array()}})}}});
  auto pending = std::async(std::launch::async, [&] { return call("banks", json::object()); });
  // Waiting until the double has seen the request makes sure it was sent under the old session; a
  // swap before that would test the check before sending instead.
  ASSERT_TRUE(eventually([&] { return !service_->requests().empty(); }));
  w.install(w.second_parent_session());  // another session opened while the request ran
  fakes::FakeBankService::release(gate);
  auto r = pending.get();
  // The service answered well, but the answer belongs to a session that is no longer open and must
  // not reach the new one.
  EXPECT_EQ(error_of(r), kSessionGone);
}

TEST_F(AisLiveTest, ClientRefusesWithoutAParentSessionBeforeSending) {
  auto client = common::build_http_client(services.service.http);
  // Has the length of a token but belongs to no session, and the empty request list shows that
  // nothing was sent before the check.
  auto r = bank_service_call(w.state, std::string(43, 'x'), *client, services.service, "banks", json::object());
  EXPECT_EQ(error_of(r), kSessionGone);
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(AisLiveTest, StatusRefreshTimesOutOnItsOwnLimitAndAnswersTheStoredStatus) {
  services.service.status_timeout = 1'500ms;
  // Version 0 makes status try to refresh the account details.
  store(authorized_connection(/*version=*/0));
  // The answer comes only after the test is done with it, so the refresh's own limit always ends the wait.
  const std::string gate = service_->gate("refresh");
  service_->script({{"read", {held(gate, {{"accounts", accounts_json({kUidA, kUidB})}})}}});
  auto direct = call("read", json{{"sessionToken", kBankToken}});
  // The same held request shows its timeout when made directly, while the status action hides it
  // and answers from the stored record.
  EXPECT_EQ(error_of(direct), "De bankservice reageert niet op tijd. Probeer het opnieuw.");
  auto status = live(json{{"action", "status"}});
  fakes::FakeBankService::release(gate);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ((*status)["status"], "authorized");
  // A refresh that failed must leave the version at 0, so a later status tries again.
  EXPECT_EQ(stored().authorized->account_metadata_version, 0);
}

TEST_F(AisLiveTest, UnansweredRequestsTellARefusedConnectionFromOtherFailures) {
  // A closed port refuses the connection.
  services.service.base = "https://127.0.0.1:1/api/tessaryn/";
  EXPECT_EQ(error_of(live(json{{"action", "banks"}})),
            "Er kon geen verbinding met de bankservice worden gemaakt. Probeer het opnieuw.");
  // A name that cannot be resolved never reaches a server.
  services.service.base = "https://bankservice.invalid/api/tessaryn/";
  // Names under .invalid are reserved and do not resolve, so this outcome does not depend on the
  // network the test runs in.
  EXPECT_EQ(error_of(live(json{{"action", "banks"}})), "De bankservice is niet bereikbaar. Controleer je internetverbinding.");
}

// ---- the stored connection ----------------------------------------------------------------------

TEST(AisLiveRecord, RoundTripKeepsDeclaredOrderAndLeavesOutAbsentAccountFields) {
  Connection c;
  Authorized a;
  a.session_token = kBankToken;
  a.bank_name = "ING";
  a.expires_at = 42;
  // The first account has nothing but its uid, the second has each optional field, so the text
  // shows both forms.
  a.accounts = {acct(kUidA), acct(kUidB, "Sparen", "1234", "business", 77)};
  c.authorized = a;
  const std::string text = serialize_connection(c);
  // An absent half of the connection is written as null, but absent account fields are left out.
  // The order is fixed because the text is compared as a whole.
  EXPECT_EQ(text, "{\"pending\":null,\"authorized\":{\"sessionToken\":\"" + kBankToken +
                      "\",\"bankName\":\"ING\",\"expiresAt\":42,\"accounts\":[{\"uid\":\"" + kUidA + "\"},{\"uid\":\"" +
                      kUidB +
                      "\",\"label\":\"Sparen\",\"ibanLast4\":\"1234\",\"accountType\":\"business\","
                      "\"lastSuccessfulSyncAt\":77}],\"accountMetadataLoaded\":false,\"accountMetadataVersion\":0}}");
  auto back = parse_connection(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, c);
}

TEST(AisLiveRecord, ReadingRules) {
  const std::string auth_head = R"({"authorized":{"sessionToken":"v1.x","bankName":"B","expiresAt":5,"accounts":[]})";
  // Unknown keys and nulls for optional fields are accepted; repeated keys at either level,
  // missing required fields and text after the object are not. Numbers must be plain unsigned
  // integers, so 1.0 and -1 are refused, and the metadata version has to fit 8 bits: 255 reads,
  // 256 does not.
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  } cases[] = {
      {"empty object", "{}", true},
      {"nulls", R"({"pending":null,"authorized":null})", true},
      {"unknown keys", R"({"x":1,"pending":{"handle":"h","bankName":"B","expiresAt":1,"more":2}})", true},
      {"defaults", R"({"authorized":{"sessionToken":"v1.x","bankName":"B","expiresAt":5,"accounts":[]}})", true},
      {"null account fields", R"({"authorized":{"sessionToken":"t","bankName":"B","expiresAt":5,"accounts":[{"uid":"u","label":null}]}})", true},
      {"duplicate key", R"({"pending":null,"pending":null})", false},
      {"duplicate inner key", R"({"pending":{"handle":"h","handle":"i","bankName":"B","expiresAt":1}})", false},
      {"missing handle", R"({"pending":{"bankName":"B","expiresAt":1}})", false},
      {"negative", R"({"pending":{"handle":"h","bankName":"B","expiresAt":-1}})", false},
      {"fraction", R"({"pending":{"handle":"h","bankName":"B","expiresAt":1.0}})", false},
      {"wrong type", R"({"pending":{"handle":5,"bankName":"B","expiresAt":1}})", false},
      {"version 256", R"({"authorized":{"sessionToken":"v","bankName":"B","expiresAt":5,"accounts":[],"accountMetadataVersion":256}})", false},
      {"version 255", R"({"authorized":{"sessionToken":"v","bankName":"B","expiresAt":5,"accounts":[],"accountMetadataVersion":255}})", true},
      {"trailing text", "{} x", false},
      {"not an object", "[]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_connection(c.text).has_value(), c.readable) << c.name;
  // A record without the metadata fields reads as not loaded and version 0, the state in which
  // status asks the service for the details.
  auto defaults = parse_connection(R"({"authorized":{"sessionToken":"v","bankName":"B","expiresAt":5,"accounts":[]}})");
  ASSERT_TRUE(defaults && defaults->authorized);
  EXPECT_FALSE(defaults->authorized->account_metadata_loaded);
  EXPECT_EQ(defaults->authorized->account_metadata_version, 0);
  (void)auth_head;
}

TEST(AisLiveRecord, StatusFollowsTheClock) {
  Connection c;
  EXPECT_EQ(bank_connection_status(c, kNow), json({{"status", "disconnected"}}));
  c.pending = Pending{kHandle, "ING", kNow + 1};
  EXPECT_EQ(bank_connection_status(c, kNow)["status"], "pending");
  // The expiry second itself already counts as expired; the consent is valid only while now is
  // smaller than it.
  EXPECT_EQ(bank_connection_status(c, kNow + 1)["status"], "expired");
  Authorized a;
  a.bank_name = "ABN";
  a.expires_at = kNow;
  a.accounts = {acct(kUidA)};
  // With both halves filled the status comes from the authorized one, even when that one has
  // expired: at kNow it reads expired, one second earlier authorized.
  c.authorized = a;  // wins over pending
  const json s = bank_connection_status(c, kNow);
  EXPECT_EQ(s["status"], "expired");
  EXPECT_EQ(s["bankName"], "ABN");
  EXPECT_EQ(s["accounts"], json::array({json{{"uid", kUidA}}}));
  EXPECT_EQ(bank_connection_status(c, kNow - 1)["status"], "authorized");
}

TEST_F(AisLiveTest, UnreadableRecordBlocksEveryActionAndAnEmptyConnectionRemovesTheRecord) {
  // The repeated key makes the record unreadable. The banks action is blocked as well, although it
  // needs no connection, so no bank work goes on over a record that cannot be understood.
  w.write_record(owner, kConnectionRecordKey, "{\"pending\":null,\"pending\":null}");
  EXPECT_EQ(error_of(live(json{{"action", "status"}})), "De lokale banktoestemming kon niet worden gelezen.");
  EXPECT_EQ(error_of(live(json{{"action", "banks"}})), "De lokale banktoestemming kon niet worden gelezen.");
  // Storing an empty connection removes the record without having to read the old one, so it also
  // clears an unreadable one.
  ASSERT_TRUE(store_bank_connection(w.state, token, Connection{}));
  EXPECT_FALSE(stored_text());
  ASSERT_TRUE(store_bank_connection(w.state, token, Connection{}));  // removing nothing succeeds
}

TEST_F(AisLiveTest, ASecondParentSeesTheOwnersConnection) {
  store(pending_connection());
  // The record was written through the owner's session; the second parent's own token must lead to
  // the same one.
  const std::string second = w.install(w.second_parent_session());
  auto status = live(json{{"action", "status"}}, second);
  ASSERT_TRUE(status) << status.error().message;
  EXPECT_EQ((*status)["status"], "pending");
}

TEST(AisLiveAccounts, AcceptedAndRefusedLists) {
  auto one = [](json item) { return parse_linked_accounts(json::array({std::move(item)})); };
  // Gives the label that survives parsing. A refused label is dropped while its account stays in
  // the list, so the parse itself is expected to succeed each time.
  auto label_of = [&](json label) -> std::optional<std::string> {
    auto r = one(json{{"uid", kUidA}, {"label", std::move(label)}});
    EXPECT_TRUE(r);
    return r ? (*r)[0].label : std::nullopt;
  };
  // Spaces, tabs and line breaks around a label are trimmed, but a tab inside it drops the label.
  // A label that contains an IBAN is dropped too, also when it is written with spaces or in lower
  // case.
  EXPECT_EQ(label_of("  Gezamenlijk  "), "Gezamenlijk");
  EXPECT_EQ(label_of("\tSparen\n"), "Sparen");
  EXPECT_EQ(label_of("NL91 ABNA 0417 1643 00"), std::nullopt);
  EXPECT_EQ(label_of("Rekening nl91abna0417164300"), std::nullopt);
  EXPECT_EQ(label_of("Spaar\trekening"), std::nullopt);
  EXPECT_EQ(label_of(std::string(100, 'a')), std::string(100, 'a'));
  EXPECT_EQ(label_of(std::string(101, 'a')), std::nullopt);
  // The limit of 100 counts characters, not bytes: 50 letters, one two-byte letter and 49 more are
  // 100 characters in 101 bytes, and the label is kept whole.
  EXPECT_EQ(label_of(std::string(50, 'a') + "\xC3\xA9" + std::string(49, 'a')).value_or("").size(), 101u);
  EXPECT_EQ(label_of("   "), std::nullopt);
  EXPECT_EQ(label_of(5), std::nullopt);

  // Digits that are not four decimals and a type in the wrong case are left out without refusing
  // the account.
  auto account = one(json{{"uid", kUidA}, {"ibanLast4", "12a4"}, {"accountType", "Personal"}});
  ASSERT_TRUE(account);
  EXPECT_EQ((*account)[0], acct(kUidA));
  EXPECT_EQ(one(json{{"uid", kUidA}, {"ibanLast4", "12345"}}).value()[0].iban_last4, std::nullopt);
  EXPECT_EQ(one(json{{"uid", kUidA}, {"ibanLast4", "0042"}, {"accountType", "business"}}).value()[0],
            (acct(kUidA, std::nullopt, "0042", "business", std::nullopt)));
  // The moment of the last sync is recorded locally, so a value sent by the service is ignored.
  EXPECT_EQ(one(json{{"uid", kUidA}, {"lastSuccessfulSyncAt", 5}}).value()[0].last_successful_sync_at, std::nullopt);

  json thirty_one = json::array();
  for (int i = 0; i < 31; ++i) {
    // A uid has 36 characters, 32 hexadecimal digits and four hyphens, and the last byte is for
    // the terminating zero. The counter fills the final twelve digits, so the uids differ.
    char uid[37];
    std::snprintf(uid, sizeof uid, "00000000-0000-4000-8000-%012d", i);
    thirty_one.push_back(json{{"uid", uid}});
  }
  json thirty = thirty_one;
  thirty.erase(thirty.size() - 1);
  EXPECT_TRUE(parse_linked_accounts(thirty));
  // A list needs 1 to 30 accounts, each an object with a lower-case uid that occurs once. Unlike a
  // bad label, one bad uid refuses the whole list.
  const json refused[] = {json::array(), thirty_one, json::array({json{{"uid", kUidA}}, json{{"uid", kUidA}}}),
                          json::array({json{{"uid", "0F8FAD5B-D9CB-469F-A165-70867728950E"}}}),
                          json::array({json{{"label", "x"}}}), json::array({5}), json::object(), json()};
  for (const auto& list : refused) {
    auto r = parse_linked_accounts(list);
    ASSERT_FALSE(r) << list.dump();
    EXPECT_EQ(r.error().message, "De bank leverde geen geldige gekoppelde rekeningen.");
  }
}

TEST(AisLiveAccounts, MetadataMergeNeedsTheSameAccounts) {
  Authorized stored;
  stored.accounts = {acct(kUidA, "Oud", "1111", "personal", 9), acct(kUidB, std::nullopt, std::nullopt, "business")};
  const auto base = stored;
  Authorized copy = base;
  // The incoming list must name exactly the stored accounts. One too few, one too many or one
  // exchanged is refused, and the stored data must then be untouched, not merged halfway.
  EXPECT_FALSE(merge_account_metadata(copy, {acct(kUidA)}));
  EXPECT_FALSE(merge_account_metadata(copy, {acct(kUidA), acct(kUidB), acct("00000000-0000-4000-8000-000000000001")}));
  EXPECT_FALSE(merge_account_metadata(copy, {acct(kUidA), acct("00000000-0000-4000-8000-000000000001")}));
  EXPECT_EQ(copy, base);
  // Comes in reverse order on purpose: accounts are matched by uid and keep their stored order. A
  // label that is missing from the new list keeps its old value, whereas a missing type is
  // removed, and the sync moment stays as it was.
  EXPECT_TRUE(merge_account_metadata(copy, {acct(kUidB, "Zakelijk"), acct(kUidA, std::nullopt, "2222", "personal")}));
  EXPECT_EQ(copy.accounts[0], (acct(kUidA, "Oud", "2222", "personal", 9)));
  EXPECT_EQ(copy.accounts[1], (acct(kUidB, "Zakelijk", std::nullopt, std::nullopt)));  // type removed
  EXPECT_TRUE(copy.account_metadata_loaded);
  EXPECT_EQ(copy.account_metadata_version, 2);
}

// ---- the checks ---------------------------------------------------------------------------------

TEST(AisLiveChecks, TokensAndBankNames) {
  // The length must match exactly, and the padding sign of base64 is not accepted as a token
  // character.
  EXPECT_TRUE(is_token_text(std::string(43, 'a'), 43));
  EXPECT_FALSE(is_token_text(std::string(42, 'a'), 43));
  EXPECT_FALSE(is_token_text(std::string(44, 'a'), 43));
  EXPECT_FALSE(is_token_text(std::string(42, 'a') + "=", 43));
  // Up to 4096 characters may follow the v1. prefix; another prefix is refused whatever the
  // length.
  EXPECT_TRUE(valid_session_token("v1." + std::string(4096, '_')));
  EXPECT_FALSE(valid_session_token("v1." + std::string(4097, '_')));
  EXPECT_FALSE(valid_session_token("v2." + std::string(50, 'a')));
  // At most 150 characters and not blank. Control characters are refused, including U+0085, which
  // takes two bytes in UTF-8, so a check of single bytes below 0x20 would miss it. Spaces around a
  // name are allowed.
  EXPECT_TRUE(valid_bank_name(std::string(150, 'b')));
  EXPECT_FALSE(valid_bank_name(std::string(151, 'b')));
  EXPECT_FALSE(valid_bank_name("   "));
  EXPECT_FALSE(valid_bank_name("IN\x7FG"));
  EXPECT_FALSE(valid_bank_name("IN\xC2\x85G"));  // U+0085
  EXPECT_TRUE(valid_bank_name(" ASN Bank "));
}

TEST(AisLiveChecks, ConsentAddresses) {
  // The default hosts, the same set the command uses in these tests.
  const ConsentHosts hosts;
  const std::string q = "?sessionid=0f8fad5b-d9cb-469f-a165-70867728950e";
  // The entries vary the accepted address in its scheme, port, user part, path, fragment, query or
  // host. The path and the query are matched strictly, so a trailing slash, a repeated session id,
  // one in capitals or an unknown parameter is enough to refuse.
  const std::string fail[] = {
      "http://tilisy.enablebanking.com/ais/start" + q,
      "https://tilisy.enablebanking.com:8443/ais/start" + q,
      "https://user@tilisy.enablebanking.com/ais/start" + q,
      "https://tilisy.enablebanking.com/ais/start/" + q,
      "https://tilisy.enablebanking.com/ais/start" + q + "#top",
      "https://tilisy.enablebanking.com/ais/start" + q + "&sessionid=0f8fad5b-d9cb-469f-a165-70867728950e",
      "https://tilisy.enablebanking.com/ais/start?sessionid=0F8FAD5B-D9CB-469F-A165-70867728950E",
      "https://tilisy.enablebanking.com/ais/start" + q + "&locale=de",
      "https://tilisy.enablebanking.com/ais/start" + q + "&extra=1",
      "https://tilisy.enablebanking.com/ais/start",
      "https://evil.example/ais/start" + q,
      "/ais/start" + q,
  };
  for (const auto& url : fail) EXPECT_FALSE(validate_consent_url(url, hosts)) << url;
  EXPECT_FALSE(validate_consent_url(json(5), hosts));
  // An accepted address comes back unchanged, so the text that was checked is the text that gets
  // opened.
  EXPECT_EQ(validate_consent_url(kConsentUrl, hosts), std::string(kConsentUrl));
  // Port 443 written out is the https default and is accepted, as is the second host.
  EXPECT_TRUE(validate_consent_url("https://auth.enablebanking.com:443/ais/start" + q, hosts));
}

// ---- the command frame --------------------------------------------------------------------------

TEST_F(AisLiveTest, RequestDecodingRefusesWithTheDecodersText) {
  // A request that cannot be decoded is answered with the decoder's own wording, which names the
  // missing field or the wrong type.
  EXPECT_EQ(error_of(live(json{{"action", "start"}})), "invalid args `request` for command `ais_live`: missing field `bankName`");
  EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", 5}})),
            "invalid args `request` for command `ais_live`: invalid type: number, expected a string");
  EXPECT_NE(error_of(live(json{{"action", "nope"}})).find("unknown variant `nope`"), std::string::npos);
  // A long unknown action is repeated only in part.
  const std::string long_action = error_of(live(json{{"action", std::string(1'000'000, 'x')}}));
  EXPECT_NE(long_action.find("unknown variant `" + std::string(64, 'x') + "\u2026`"), std::string::npos) << long_action.size();
  EXPECT_LT(long_action.size(), 400u);
  EXPECT_NE(error_of(live(json::object())).find("missing field `action`"), std::string::npos);
  // The status action has no bankName, so the wrong type of that field is ignored instead of
  // refused.
  auto ignored = live(json{{"action", "status"}, {"bankName", 1}});
  EXPECT_TRUE(ignored) << ignored.error().message;
}

TEST_F(AisLiveTest, OneBankActionAtATime) {
  // Holds the first action inside its request, so the second one surely meets the busy flag.
  const std::string gate = service_->gate("banks");
  service_->script({{"banks", {held(gate, {{"banks", json::array()}})}}});
  auto first = std::async(std::launch::async, [&] { return live(json{{"action", "banks"}}); });
  ASSERT_TRUE(eventually([&] { return !service_->requests().empty(); }));
  // The second action is refused at once instead of waiting its turn, even though status would
  // need no network here.
  EXPECT_EQ(error_of(live(json{{"action", "status"}})), "Een ander bankverzoek is nog bezig.");
  EXPECT_TRUE(operation.busy.load());
  fakes::FakeBankService::release(gate);
  auto r = first.get();
  EXPECT_TRUE(r) << r.error().message;
  // The flag must be down once the first action has answered; otherwise later bank actions would
  // be refused for good.
  EXPECT_FALSE(operation.busy.load());
  EXPECT_TRUE(live(json{{"action", "status"}}));
}

TEST_F(AisLiveTest, RefusedWhileACloseIsPendingAndReleasesTheFlag) {
  // An open close request stops new bank actions. The flag check below shows that this early
  // refusal also gives the operation back.
  ASSERT_TRUE(lifecycle::open_close_request(lifecycle, "quit"));
  EXPECT_EQ(error_of(live(json{{"action", "status"}})),
            "Rond eerst de geopende account-, back-up- of updatehandeling af. Tessaryn blijft open.");
  EXPECT_FALSE(operation.busy.load());
}

TEST_F(AisLiveTest, StatusWithoutRecordNeedsNoNetwork) {
  auto r = live(json{{"action", "status"}});
  ASSERT_TRUE(r);
  // With nothing stored the answer holds the status alone, without a bank name or an empty account
  // list.
  EXPECT_EQ(r->dump(), R"({"status":"disconnected"})");
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(AisLiveTest, StatusRefreshesMetadataOnceAfterAClaim) {
  store(authorized_connection(/*version=*/0));
  // Listed the other way round than stored, and without a type for the first account, so the
  // answer shows the merge by uid and the removal of the old type.
  json refreshed = json::array({json{{"uid", kUidB}, {"label", "Zakelijk"}, {"accountType", "business"}},
                                json{{"uid", kUidA}, {"ibanLast4", "9999"}}});
  service_->script({{"read", {answer(json{{"accounts", refreshed}})}}});
  auto r = live(json{{"action", "status"}});
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(service_->requests().size(), 1u);
  EXPECT_EQ(service_->requests()[0]["body"]["sessionToken"], kBankToken);
  // The refresh uses the same read action as an account read; the absent accountUid is what sets
  // it apart.
  EXPECT_FALSE(service_->requests()[0]["body"].contains("accountUid"));
  EXPECT_EQ((*r)["accounts"][0]["ibanLast4"], "9999");
  EXPECT_FALSE((*r)["accounts"][0].contains("accountType"));
  EXPECT_EQ((*r)["accounts"][1]["label"], "Zakelijk");
  EXPECT_EQ(stored().authorized->account_metadata_version, 2);
  EXPECT_TRUE(live(json{{"action", "status"}}));
  // The first status stored version 2, so the second is answered from the record and the count
  // stays at one.
  EXPECT_EQ(service_->requests().size(), 1u);  // version 2: no second refresh
}

TEST_F(AisLiveTest, StatusRefreshSkipsExpiredConsentsAndIgnoresRefusedLists) {
  // Version 0 would call for a refresh, but the consent expires at this very second, so no request
  // may go out.
  store(authorized_connection(0, kNow));
  auto expired = live(json{{"action", "status"}});
  ASSERT_TRUE(expired);
  EXPECT_EQ((*expired)["status"], "expired");
  EXPECT_TRUE(service_->requests().empty());

  store(authorized_connection(0));
  // An empty list is not a valid account list. The status still succeeds, and the version stays 0
  // so the refresh stays due.
  service_->script({{"read", {answer(json{{"accounts", json::array()}})}}});
  auto ignored = live(json{{"action", "status"}});
  ASSERT_TRUE(ignored) << ignored.error().message;
  EXPECT_EQ(stored().authorized->account_metadata_version, 0);
  // A server error during the refresh does not fail the status either.
  service_->script({{"read", {answer(json::object(), 500)}}});
  EXPECT_TRUE(live(json{{"action", "status"}}));
}

TEST_F(AisLiveTest, BanksKeepsValidNamesAndRefusesLongLists) {
  json banks = json::array();
  // The odd entries have a name and the even ones do not, which leaves 100 names out of 200
  // entries. Entry 0 then gets a blank name that must be dropped as well.
  for (int i = 0; i < 200; ++i) {
    banks.push_back(i % 2 ? json{{"name", " Bank " + std::to_string(i)}} : json{{"bic", "X"}});
  }
  banks[0] = json{{"name", "   "}};
  service_->script({{"banks", {answer(json{{"banks", banks}})}}});
  auto r = live(json{{"action", "banks"}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)["banks"].size(), 100u);
  // The space in front is kept: a name is checked but not trimmed.
  EXPECT_EQ((*r)["banks"][0], " Bank 1");
  // Entry 201 refuses the list as a whole. The limit applies to the entries as received, since
  // only 101 of them have a usable name.
  banks.push_back(json{{"name", "Meer"}});
  service_->script({{"banks", {answer(json{{"banks", banks}})}}});
  EXPECT_EQ(error_of(live(json{{"action", "banks"}})), "De bankservice leverde geen geldige bankenlijst.");
  service_->script({{"banks", {answer(json::object())}}});
  EXPECT_EQ(error_of(live(json{{"action", "banks"}})), "De bankservice leverde geen geldige bankenlijst.");
}

TEST_F(AisLiveTest, StartStoresThePendingConsentAndOpensTheBrowser) {
  service_->script({{"start", {answer(json{{"handle", kHandle}, {"expiresAt", kNow + 900}, {"url", kConsentUrl}})}}});
  auto r = live(json{{"action", "start"}, {"bankName", "ING"}});
  ASSERT_TRUE(r) << r.error().message;
  // The answer gives the bank, the expiry and the status but not the handle, which stays in the
  // stored record.
  EXPECT_EQ(r->dump(), "{\"bankName\":\"ING\",\"expiresAt\":" + std::to_string(kNow + 900) + ",\"status\":\"pending\"}");
  EXPECT_EQ(service_->requests().at(0)["body"]["bankName"], "ING");
  EXPECT_EQ(opened, std::vector<std::string>{kConsentUrl});
  EXPECT_EQ(stored(), (Connection{Pending{kHandle, "ING", static_cast<std::uint64_t>(kNow + 900)}, std::nullopt}));
}

TEST_F(AisLiveTest, StartRefusals) {
  // The same sentence serves a bad bank name and a connection that is still open, and in both
  // cases nothing is sent to the service.
  const std::string cannot = "Kies een geldige bank en sluit eerst een eerdere koppeling af.";
  EXPECT_EQ(error_of(live(json{{"action", "start"}, {"bankName", std::string(151, 'b')}})), cannot);
  EXPECT_EQ(error_of(live(json{{"action", "start"}, {"bankName", "   "}})), cannot);
  store(pending_connection());
  EXPECT_EQ(error_of(live(json{{"action", "start"}, {"bankName", "ING"}})), cannot);
  EXPECT_TRUE(service_->requests().empty());
  ASSERT_TRUE(store_bank_connection(w.state, token, Connection{}));

  // The handle must have 43 characters and the expiry must be a whole number later than now. The
  // case of -1 matters because the stored field is unsigned: converted without a check it would
  // become a date far in the future.
  struct Case {
    const char* name;
    json handle, expires, url;
    const char* expected;
  } cases[] = {
      {"handle 42", std::string(42, 'h'), kNow + 60, kConsentUrl, "De banktoestemming is ongeldig."},
      {"handle 44", std::string(44, 'h'), kNow + 60, kConsentUrl, "De banktoestemming is ongeldig."},
      {"expires now", kHandle, kNow, kConsentUrl, "De banktoestemming is verlopen."},
      {"expires -1", kHandle, -1, kConsentUrl, "De banktoestemming is verlopen."},
      {"expires 1.5", kHandle, 1.5, kConsentUrl, "De banktoestemming is verlopen."},
      {"bad url", kHandle, kNow + 60, "http://tilisy.enablebanking.com/ais/start", "Het toestemmingsadres is ongeldig."},
      {"no url", kHandle, kNow + 60, json(), "Het toestemmingsadres is ongeldig."},
  };
  for (const auto& c : cases) {
    json body{{"handle", c.handle}, {"expiresAt", c.expires}};
    // A null in the table stands for an answer without the field.
    if (!c.url.is_null()) body["url"] = c.url;
    service_->script({{"start", {answer(body)}}});
    EXPECT_EQ(error_of(live(json{{"action", "start"}, {"bankName", "ING"}})), c.expected) << c.name;
    // A refused answer must leave no pending consent behind, as that would also block the next
    // start in this loop.
    EXPECT_FALSE(stored_text()) << c.name;
  }
  // In none of the cases may the browser open, so the whole answer has to be checked first.
  EXPECT_TRUE(opened.empty());
}

TEST_F(AisLiveTest, BrowserFailureKeepsThePendingConsent) {
  // Replaces the recording double with a browser that cannot be opened.
  services.open_browser = [](std::string_view) -> Result<void> {
    return user_error("Je browser kon niet worden geopend. Controleer of Windows een standaardbrowser heeft.");
  };
  service_->script({{"start", {answer(json{{"handle", kHandle}, {"expiresAt", kNow + 900}, {"url", kConsentUrl}})}}});
  EXPECT_EQ(error_of(live(json{{"action", "start"}, {"bankName", "ING"}})),
            "Je browser kon niet worden geopend. Controleer of Windows een standaardbrowser heeft.");
  // The consent is stored before the browser opens, so after this failure it can still be claimed
  // or cancelled.
  EXPECT_TRUE(stored().pending);
}

TEST_F(AisLiveTest, ClaimOutcomes) {
  // Without a pending consent there is no handle to send, so the claim is refused with its own
  // sentence.
  EXPECT_EQ(error_of(live(json{{"action", "claim"}})), "Start eerst de banktoestemming.");
  store(pending_connection());
  service_->script({{"claim", {answer(json{{"status", "pending"}})}}});
  auto still = live(json{{"action", "claim"}});
  ASSERT_TRUE(still);
  // A consent that is not finished yet is a normal answer, and the record stays pending for the
  // next claim.
  EXPECT_EQ((*still)["status"], "pending");
  EXPECT_EQ(service_->requests().at(0)["body"]["handle"], kHandle);

  // A status the client does not know, or one that is not text, is an error and is not taken for
  // pending.
  service_->script({{"claim", {answer(json{{"status", "granted"}})}}});
  EXPECT_EQ(error_of(live(json{{"action", "claim"}})), "De bankservice gaf een ongeldige toestemmingsstatus.");
  service_->script({{"claim", {answer(json{{"status", 1}})}}});
  EXPECT_EQ(error_of(live(json{{"action", "claim"}})), "De bankservice gaf een ongeldige toestemmingsstatus.");

  json thirty_one = json::array();
  for (int i = 0; i < 31; ++i) {
    char uid[37];
    std::snprintf(uid, sizeof uid, "00000000-0000-4000-8000-%012d", i);
    thirty_one.push_back(json{{"uid", uid}});
  }
  const json good_accounts = accounts_json({kUidA, kUidB});
  // The status says authorized each time, but one of the other fields is wrong. Such an answer is
  // refused whole.
  struct Case {
    const char* name;
    json answer;
    const char* expected;
  } refusals[] = {
      {"token", json{{"status", "authorized"}, {"sessionToken", "v1.short"}, {"expiresAt", kNow + 60}, {"accounts", good_accounts}},
       "De bankverbinding is ongeldig."},
      {"expired", json{{"status", "authorized"}, {"sessionToken", kBankToken}, {"expiresAt", kNow}, {"accounts", good_accounts}},
       "De banktoestemming is verlopen."},
      {"31 accounts", json{{"status", "authorized"}, {"sessionToken", kBankToken}, {"expiresAt", kNow + 60}, {"accounts", thirty_one}},
       "De bank leverde geen geldige gekoppelde rekeningen."},
  };
  for (const auto& c : refusals) {
    service_->script({{"claim", {answer(c.answer)}}});
    EXPECT_EQ(error_of(live(json{{"action", "claim"}})), c.expected) << c.name;
    // The pending consent must survive each refusal unchanged; the next case in the loop claims it
    // again.
    EXPECT_EQ(stored(), pending_connection()) << c.name;
  }

  json accounts = good_accounts;
  // Without these two fields the second account has incomplete details, which is what keeps the
  // loaded flag below at false.
  accounts[1].erase("label");
  accounts[1].erase("ibanLast4");
  service_->script({{"claim", {answer(json{{"status", "authorized"}, {"sessionToken", kBankToken},
                                           {"expiresAt", kNow + 86'400}, {"accounts", accounts}})}}});
  auto authorized = live(json{{"action", "claim"}});
  ASSERT_TRUE(authorized) << authorized.error().message;
  EXPECT_EQ((*authorized)["status"], "authorized");
  // The claim's answer carries no bank name; it is taken over from the pending consent.
  EXPECT_EQ((*authorized)["bankName"], "ING");
  const Connection c = stored();
  ASSERT_TRUE(c.authorized);
  EXPECT_FALSE(c.pending);
  EXPECT_FALSE(c.authorized->account_metadata_loaded);  // one account without label or digits
  // Version 0 after a claim makes the next status fetch the account details.
  EXPECT_EQ(c.authorized->account_metadata_version, 0);
}

TEST_F(AisLiveTest, DeniedClaimRemovesTheRecord) {
  // Both outcomes end the consent for good, so the record goes and a new start becomes possible.
  // The bank name in the answer still comes from the removed record.
  for (const char* outcome : {"denied", "missing"}) {
    store(pending_connection());
    service_->script({{"claim", {answer(json{{"status", outcome}})}}});
    auto r = live(json{{"action", "claim"}});
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, nlohmann::ordered_json({{"bankName", "ING"}, {"status", outcome}}));
    EXPECT_FALSE(stored_text());
    EXPECT_EQ(live(json{{"action", "status"}}).value()["status"], "disconnected");
  }
}

TEST_F(AisLiveTest, CancelAndDisconnect) {
  EXPECT_EQ(error_of(live(json{{"action", "cancel"}})), "Er is geen banktoestemming in behandeling.");
  EXPECT_EQ(error_of(live(json{{"action", "disconnect"}})), "Er is geen actieve bankkoppeling.");
  const std::string not_withdrawn =
      "De toestemming is nog niet ingetrokken. Probeer het opnieuw of trek de toestemming in bij je bank.";

  store(pending_connection());
  // Only the JSON value true under a successful status counts as withdrawn. The text "true" does
  // not, and neither does true under 410 or 429.
  for (const json& refused : {answer(json{{"ok", false}}), answer(json{{"ok", "true"}}), answer(json{{"ok", true}}, 410),
                              answer(json{{"ok", true}}, 429)}) {
    service_->script({{"cancel", {refused}}});
    EXPECT_EQ(error_of(live(json{{"action", "cancel"}})), not_withdrawn) << refused.dump();
    // The record stays until the service confirms. Removing it earlier would lose the handle that
    // is needed to try the cancel again.
    EXPECT_TRUE(stored().pending);
  }
  service_->script({{"cancel", {answer(json{{"ok", true}})}}});
  auto cancelled = live(json{{"action", "cancel"}});
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->dump(), R"({"status":"disconnected"})");
  EXPECT_FALSE(stored_text());

  store(authorized_connection());
  service_->script({{"disconnect", {answer(json{{"ok", false}})}}});
  EXPECT_EQ(error_of(live(json{{"action", "disconnect"}})), not_withdrawn);
  // The same rule holds for an authorized connection, whose session token is needed for another
  // try.
  EXPECT_TRUE(stored().authorized);
  service_->script({{"disconnect", {answer(json{{"ok", true}})}}});
  EXPECT_EQ(live(json{{"action", "disconnect"}}).value().dump(), R"({"status":"disconnected"})");
  EXPECT_EQ(service_->requests().at(0)["body"]["sessionToken"], kBankToken);
  EXPECT_FALSE(stored_text());

  store(authorized_connection(2, kNow));
  // Empties the list of recorded requests, so the check below sees only what the next action
  // sends.
  service_->script({});
  // An expired consent is removed locally without asking the service, and a status of its own
  // tells this apart from a confirmed withdrawal.
  EXPECT_EQ(live(json{{"action", "disconnect"}}).value().dump(), R"({"status":"expired_removed"})");
  EXPECT_TRUE(service_->requests().empty());
  EXPECT_FALSE(stored_text());
}

TEST_F(AisLiveTest, ASessionThatChangedDuringTheActionStoresNothing) {
  store(pending_connection());
  // Keeps the claim waiting for its answer while the session ends underneath it.
  const std::string gate = service_->gate("claim");
  service_->script({{"claim", {held(gate, {{"status", "authorized"}, {"sessionToken", kBankToken},
                                            {"expiresAt", kNow + 600}, {"accounts", accounts_json({kUidA})}})}}});
  auto claim = std::async(std::launch::async, [&] { return live(json{{"action", "claim"}}); });
  ASSERT_TRUE(eventually([&] { return !service_->requests().empty(); }));
  {
    // The scope gives the lock back before the gate opens, because the claim needs the state to
    // check its session.
    auto lock = vault::lock_desktop_state(w.state);
    vault::end_session(**lock);
  }
  fakes::FakeBankService::release(gate);
  EXPECT_EQ(error_of(claim.get()), kSessionGone);
  // A session is installed again before the record is read.
  w.install(w.owner_session());
  // The service had granted the consent, but the result came for a session that had ended, so the
  // pending record is still exactly as before.
  EXPECT_EQ(stored(), pending_connection());
}

// ---- the account read ---------------------------------------------------------------------------

TEST_F(AisLiveTest, ReadBuildsTheBatchAndRecordsTheSyncMoment) {
  store(authorized_connection());
  json pending_row{{"status", "PDNG"}};
  json dropped_row{{"status", "RJCT"}};
  // Three pages: a booked and a pending row, then an empty page that still carries a key, then a
  // rejected and a booked row. The empty page must not end the read, because only a missing key
  // does.
  service_->script({{"read", {answer(first_read(page(json::array({booked("r1"), pending_row}), "k1"))),
                              answer(page(json::array(), "k2")),
                              answer(page(json::array({dropped_row, booked("r2", "3.00")})))}}});
  // Moved off kNow, so the sync moment is shown to come from the clock at the time of the read.
  w.fx.clock.set_unix_seconds(kNow + 5);
  auto r = live(json{{"action", "read"}, {"accountUid", kUidA}});
  ASSERT_TRUE(r) << r.error().message;
  const auto requests = service_->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0]["body"]["accountUid"], kUidA);
  // The first request has no key; each later one repeats the key of the page before it.
  EXPECT_FALSE(requests[0]["body"].contains("continuationKey"));
  EXPECT_EQ(requests[1]["body"]["continuationKey"], "k1");
  EXPECT_EQ(requests[2]["body"]["continuationKey"], "k2");

  EXPECT_EQ((*r)["accountType"], "personal");
  EXPECT_EQ((*r)["accountLabel"], "Betaalrekening");
  EXPECT_EQ((*r)["syncedAt"], kNow + 5);
  EXPECT_EQ((*r)["balances"].size(), 1u);
  // The amount arrives as the text 150.25 and is answered in whole cents.
  EXPECT_EQ((*r)["balances"][0]["amountCents"], 15025);
  const auto& batch = (*r)["batch"];
  EXPECT_EQ(batch["provider"], "enable-banking");
  EXPECT_EQ(batch["account"], kIban);
  // Four rows came in and the rejected one is left out, while the pending one is kept under its
  // own status.
  ASSERT_EQ(batch["transactions"].size(), 3u);
  EXPECT_EQ(batch["transactions"][0]["id"], "r1");
  EXPECT_EQ(batch["transactions"][1]["status"], "pending");
  EXPECT_EQ(batch["transactions"][2]["amount"], "3.00");

  auto status = live(json{{"action", "status"}});
  // The moment was also written to the stored connection, so a later status shows it for this
  // account.
  EXPECT_EQ((*status)["accounts"][0]["lastSuccessfulSyncAt"], kNow + 5);
}

TEST_F(AisLiveTest, ReadTypeFollowsUsageExactly) {
  store(authorized_connection());
  // The usage is in lower case and must not be read as PRIV. The type then becomes null and also
  // replaces the stored personal.
  json account{{"currency", "EUR"}, {"account_id", {{"iban", kIban}}}, {"usage", "priv"}};
  service_->script({{"read", {answer(first_read(page(json::array()), account))}}});
  auto r = live(json{{"action", "read"}, {"accountUid", kUidA}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE((*r)["accountType"].is_null());
  EXPECT_FALSE(stored().authorized->accounts[0].account_type);
  account["usage"] = "ORGA";
  service_->script({{"read", {answer(first_read(page(json::array()), account))}}});
  EXPECT_EQ(live(json{{"action", "read"}, {"accountUid", kUidB}}).value()["accountType"], "business");
  // The second account has no stored label, so the answer gives null instead of leaving the field
  // out.
  EXPECT_TRUE(live(json{{"action", "read"}, {"accountUid", kUidB}}).value()["accountLabel"].is_null());
}

TEST_F(AisLiveTest, ReadRefusalsLeaveTheRecordAsItWas) {
  const Connection before = authorized_connection();
  store(before);
  // The uid must equal a stored one exactly; a trailing space is enough to refuse it before
  // anything is sent.
  EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", std::string(kUidA) + " "}})),
            "Deze rekening hoort niet bij de banktoestemming.");
  EXPECT_TRUE(service_->requests().empty());

  auto key_of = [](std::size_t n) { return json(std::string(n, 'k')); };
  json with_balances = first_read(page(json::array()));
  json many_balances = with_balances;
  many_balances["balances"]["balances"] = json::array();
  // One balance more than the 100 a valid overview may hold.
  for (int i = 0; i < 101; ++i) many_balances["balances"]["balances"].push_back(with_balances["balances"]["balances"][0]);
  json no_balances = with_balances;
  no_balances.erase("balances");
  json no_transactions = with_balances;
  no_transactions.erase("transactions");

  // The number of requests shows where the read stopped: a bad first page ends it at once. In the
  // repeated key case the keys run a, b, a, so a key is compared with all earlier ones and not
  // just with the one before.
  struct Case {
    const char* name;
    json answers;
    const char* expected;
    std::size_t requests;
  } cases[] = {
      {"eur lower case", json::array({answer(first_read(page(json::array()), json{{"currency", "eur"}, {"account_id", {{"iban", kIban}}}}))}),
       "Deze bankkoppeling importeert alleen rekeningen in euro.", 1},
      {"usd", json::array({answer(first_read(page(json::array()), json{{"currency", "USD"}, {"account_id", {{"iban", kIban}}}}))}),
       "Deze bankkoppeling importeert alleen rekeningen in euro.", 1},
      {"no iban", json::array({answer(first_read(page(json::array()), json{{"currency", "EUR"}, {"account_id", {{"iban", "NL00ABNA0417164300"}}}}))}),
       "De bank leverde geen verifieerbaar IBAN voor deze rekening.", 1},
      {"101 balances", json::array({answer(many_balances)}), "Enable Banking leverde geen geldig saldo-overzicht.", 1},
      {"no balances", json::array({answer(no_balances)}), "Enable Banking leverde geen geldig saldo-overzicht.", 1},
      {"no transactions", json::array({answer(no_transactions)}), "De bank leverde geen geldige boekingenlijst.", 1},
      {"empty key", json::array({answer(first_read(page(json::array(), "")))}), "De bank leverde ongeldige vervolggegevens.", 1},
      {"2049 key", json::array({answer(first_read(page(json::array(), key_of(2049))))}), "De bank leverde ongeldige vervolggegevens.", 1},
      {"control key", json::array({answer(first_read(page(json::array(), "a\nb")))}), "De bank leverde ongeldige vervolggegevens.", 1},
      {"repeated key", json::array({answer(first_read(page(json::array(), "a"))), answer(page(json::array(), "b")),
                                    answer(page(json::array(), "a"))}),
       "De bank herhaalde een pagina. Er is niets ingeladen.", 3},
      {"gone", json::array({answer(json::object(), 410)}),
       "De banktoestemming is verlopen. Verwijder de oude koppeling en geef opnieuw toestemming.", 1},
      {"bad booking", json::array({answer(first_read(page(json::array({json{{"status", "BOOK"}}}))))}),
       "De bank leverde geen blijvend kenmerk voor een geboekte transactie.", 1},
  };
  for (const auto& c : cases) {
    service_->script({{"read", c.answers}});
    EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", kUidA}})), c.expected) << c.name;
    EXPECT_EQ(service_->requests().size(), c.requests) << c.name;
    // A read that fails at any point leaves no trace, neither a sync moment nor a changed account
    // type.
    EXPECT_EQ(stored(), before) << c.name;
  }
  // A key of 2048 characters is the longest one accepted; the table above refuses 2049.
  service_->script({{"read", {answer(first_read(page(json::array(), key_of(2048)))), answer(page(json::array()))}}});
  EXPECT_TRUE(live(json{{"action", "read"}, {"accountUid", kUidA}}));

  // Expiring at this very second already counts as expired.
  store(authorized_connection(2, kNow));
  EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", kUidA}})), "De banktoestemming is verlopen of ontbreekt.");
}

// Pages of `rows_per_page` booked rows each; every page but the last carries a key (the last one too when asked).
json pages_of(std::size_t count, bool last_has_key, std::size_t rows_per_page) {
  json answers = json::array();
  // Runs on across the pages, so no two rows share a reference: two pages of 5000 give t0 to
  // t9999.
  std::size_t id = 0;
  for (std::size_t i = 0; i < count; ++i) {
    json rows = json::array();
    for (std::size_t r = 0; r < rows_per_page; ++r) rows.push_back(booked("t" + std::to_string(id++)));
    // For two pages without a last key, the first gets p0 and the second none, which ends the read
    // there. The keys differ from page to page, so the check for repeated pages does not
    // interfere.
    const bool key = i + 1 < count || last_has_key;
    json p = page(rows, key ? json("p" + std::to_string(i)) : json());
    answers.push_back(answer(i == 0 ? first_read(p) : p));
  }
  return answers;
}

TEST_F(AisLiveTest, ReadTakesAHundredPagesAndNoMore) {
  store(authorized_connection());
  // Pages without rows keep the row limit out of this test.
  service_->script({{"read", pages_of(100, false, 0)}});
  auto hundred = live(json{{"action", "read"}, {"accountUid", kUidA}});
  ASSERT_TRUE(hundred) << hundred.error().message;
  EXPECT_EQ(service_->requests().size(), 100u);

  // Here the hundredth page carries a key too, and one more page is ready to follow it.
  json keyed = pages_of(100, true, 0);
  keyed.push_back(answer(page(json::array())));
  service_->script({{"read", keyed}});
  EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", kUidA}})),
            "Er zijn te veel vervolgpagina\xE2\x80\x99s. Importeer in kleinere perioden via een bankbestand.");
  // The extra page is still requested, and the refusal comes after it.
  EXPECT_EQ(service_->requests().size(), 101u);
}

TEST_F(AisLiveTest, ReadTakesTenThousandRowsAndNoMore) {
  store(authorized_connection());
  // Two pages reach the limit exactly, so rows are counted over the whole read and not for each
  // page.
  service_->script({{"read", pages_of(2, false, 5'000)}});
  auto full = live(json{{"action", "read"}, {"accountUid", kUidA}});
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ((*full)["batch"]["transactions"].size(), 10'000u);

  json too_many = pages_of(2, false, 5'000);
  // One row more, for 10001, is added to the second page only, and the whole read is refused
  // instead of being cut off at the limit.
  too_many[1]["json"]["transactions"].push_back(booked("extra"));
  service_->script({{"read", too_many}});
  EXPECT_EQ(error_of(live(json{{"action", "read"}, {"accountUid", kUidA}})),
            "De bank leverde meer dan 10.000 regels. Importeer in kleinere perioden via een bankbestand.");
}

}  // namespace
}  // namespace tessaryn::ais_live
