// The sandbox connection against a loopback double of the aggregator's sandbox API: the key file, the
// signed requests, the consent callback listener, the set-up of a run, and the completion task.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "../fakes/aggregator_sandbox.h"
#include "ais_sandbox/callback_listener.h"
#include "ais_sandbox/completion.h"
#include "ais_sandbox/sandbox_commands.h"
#include "ais_sandbox/sandbox_key.h"
#include "ais_sandbox/sandbox_text.h"
#include "ais_sandbox/signed_request.h"
#include "common/base64.h"
#include "common/uuid.h"
#include "enable_banking_normalize/unicode_text.h"
#include "household_fixture.h"

namespace tessaryn::ais_sandbox {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kAppId = "5f2c8a1e-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
constexpr const char* kUid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kSessionId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kConsentSession = "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
constexpr const char* kIban = "NL91ABNA0417164300";
constexpr const char* kSessionGone =
    "Dit lokale account is vergrendeld of de sessie is gewijzigd. Ontgrendel het account opnieuw.";

// ---- a test key, made once -----------------------------------------------------------------------

struct TestKey {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ~TestKey() { EVP_PKEY_free(key); }

  std::string pkcs8() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return drain(bio);
  }
  std::string pkcs1() const {
    unsigned char* der = nullptr;
    const int size = i2d_PrivateKey(key, &der);  // RSAPrivateKey for an RSA key
    std::string b64 = common::base64_encode(std::span<const std::uint8_t>(der, static_cast<std::size_t>(size)));
    OPENSSL_free(der);
    std::string pem = "-----BEGIN RSA PRIVATE KEY-----\n";
    for (std::size_t i = 0; i < b64.size(); i += 64) pem += b64.substr(i, 64) + "\n";
    return pem + "-----END RSA PRIVATE KEY-----\n";
  }
  bool verifies(const std::string& input, const std::vector<std::uint8_t>& signature) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, signature.data(), signature.size(),
                                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
  }

 private:
  static std::string drain(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    std::string out(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return out;
  }
};

const TestKey& test_key() {
  static const TestKey key;
  return key;
}

std::string error_of(const Result<json>& r) { return r ? "(ok) " + r->dump() : r.error().message; }
json answer(json value, int status = 200) { return json{{"status", status}, {"json", std::move(value)}}; }

json decode_part(const std::string& part) {
  auto bytes = common::base64url_decode(part);
  if (!bytes) return nullptr;
  return json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
}

std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == at) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

// ---- the key file --------------------------------------------------------------------------------

TEST(SandboxKeyTest, ReadsBothPemFormsAndRefusesEveryBrokenFile) {
  const std::string pkcs8 = test_key().pkcs8();
  const std::string pkcs1 = test_key().pkcs1();
  std::string crlf;
  for (char c : pkcs8) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string body = pkcs8.substr(28, pkcs8.size() - 28 - 26);  // the base64 lines between the markers

  struct Case {
    const char* name;
    std::string text;
    const char* sentence;  // nullptr: accepted
  };
  const std::vector<Case> cases = {
      {"pkcs8", pkcs8, nullptr},
      {"pkcs1", pkcs1, nullptr},
      {"crlf and trailing empty line, spaces around", "  \n" + crlf + "\r\n\r\n", nullptr},
      {"empty", " \n\t ", "Dit bestand bevat geen RSA-privésleutel."},
      {"a certificate", "-----BEGIN CERTIFICATE-----\n" + body + "-----END CERTIFICATE-----",
       "Kies de RSA-privésleutel van de sandbox in PEM-formaat."},
      {"encrypted", "-----BEGIN ENCRYPTED PRIVATE KEY-----\n" + body + "-----END ENCRYPTED PRIVATE KEY-----",
       "Kies de RSA-privésleutel van de sandbox in PEM-formaat."},
      {"no end marker", "-----BEGIN PRIVATE KEY-----\n" + body, "Het PEM-bestand is onvolledig."},
      {"mixed markers", "-----BEGIN PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----",
       "Het PEM-bestand is onvolledig."},
      {"second block", pkcs8 + pkcs1, "Het PEM-bestand bevat extra gegevens."},
      {"base64 broken", "-----BEGIN PRIVATE KEY-----\nAB$C\n-----END PRIVATE KEY-----", "Het PEM-bestand is ongeldig."},
      {"base64 not canonical", "-----BEGIN PRIVATE KEY-----\nQUJ=\n-----END PRIVATE KEY-----",
       "Het PEM-bestand is ongeldig."},
      {"no key inside", "-----BEGIN PRIVATE KEY-----\nQUJDRA==\n-----END PRIVATE KEY-----",
       "De sandboxsleutel kon niet worden gelezen."},
      {"pkcs1 bytes behind a pkcs8 marker", "-----BEGIN PRIVATE KEY-----\n" + pkcs1.substr(32, pkcs1.size() - 32 - 30) +
                                                "-----END PRIVATE KEY-----",
       "De sandboxsleutel kon niet worden gelezen."},
  };
  for (const auto& c : cases) {
    auto key = load_sandbox_key(c.text);
    if (!c.sentence) {
      EXPECT_TRUE(key) << c.name << ": " << key.error().message;
    } else {
      ASSERT_FALSE(key) << c.name << " was accepted";
      EXPECT_EQ(key.error().message, c.sentence) << c.name;
    }
  }
}

TEST(SandboxKeyTest, RefusesAnRsaKeyTooSmallToTrustAndAKeyOfAnotherKind) {
  EVP_PKEY* small = EVP_RSA_gen(1024);
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  for (EVP_PKEY* k : {small, ec}) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS8PrivateKey(bio, k, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    auto key = load_sandbox_key(std::string(data, static_cast<std::size_t>(size)));
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().message, "De sandboxsleutel kon niet worden gelezen.");
    BIO_free(bio);
    EVP_PKEY_free(k);
  }
}

// ---- the listener --------------------------------------------------------------------------------

// One request line through a socket pair: the reply bytes and the outcome.
std::pair<std::string, CallbackOutcome> exchange_line(const std::string& request, const std::string& state) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("socketpair");
  if (!request.empty()) (void)::write(pair[0], request.data(), request.size());
  shutdown(pair[0], SHUT_WR);
  auto outcome = serve_sandbox_callback(platform::LoopbackConnection(pair[1]), state);
  std::string reply;
  char buffer[512];
  ssize_t n;
  while ((n = ::read(pair[0], buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  ::close(pair[0]);
  return {reply, outcome};
}

constexpr const char* kState = "3c1f0d2e-8a4b-4c6d-9e7f-0a1b2c3d4e5f";
const std::string kSeeOther =
    "HTTP/1.1 303 See Other\r\nLocation: /result\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kBad = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
const std::string kPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: 64\r\n"
    "Connection: close\r\n\r\nTessaryn sandbox: ga terug naar de Windows-app voor de uitkomst.";

TEST(SandboxListenerTest, AnswersEachRequestLineAsTheProtocolSays) {
  EXPECT_EQ(kSeeOther.size(), 138u);
  EXPECT_EQ(kBad.size(), 66u);
  const std::string s = std::string("state=") + kState;
  struct Case {
    const char* name;
    std::string request;
    std::string reply;
    int outcome;  // 0 code, 1 refused, 2 other
    std::string code = {};
  };
  const std::vector<Case> cases = {
      {"valid callback", "GET /callback?" + s + "&code=abc%2B1+x HTTP/1.1\r\nHost: x\r\n\r\n", kSeeOther, 0, "abc+1 x"},
      {"http 1.0 and code first", "GET /callback?code=c&" + s + " HTTP/1.0\r\n", kSeeOther, 0, "c"},
      {"other state", "GET /callback?state=other&code=abc HTTP/1.1\r\n", kBad, 2},
      {"two states", "GET /callback?" + s + "&" + s + "&code=abc HTTP/1.1\r\n", kBad, 2},
      {"no state", "GET /callback?code=abc HTTP/1.1\r\n", kBad, 2},
      {"error without code", "GET /callback?" + s + "&error=access_denied HTTP/1.1\r\n", kSeeOther, 1},
      {"two codes", "GET /callback?" + s + "&code=a&code=b HTTP/1.1\r\n", kSeeOther, 1},
      {"empty code", "GET /callback?" + s + "&code= HTTP/1.1\r\n", kSeeOther, 1},
      {"control in code", "GET /callback?" + s + "&code=a%0Ab HTTP/1.1\r\n", kSeeOther, 1},
      {"code of 2048 bytes", "GET /callback?" + s + "&code=" + std::string(2048, 'c') + " HTTP/1.1\r\n", kSeeOther, 0,
       std::string(2048, 'c')},
      {"code of 2049 bytes", "GET /callback?" + s + "&code=" + std::string(2049, 'c') + " HTTP/1.1\r\n", kSeeOther, 1},
      {"result page", "GET /result HTTP/1.1\r\n", kPage, 2},
      {"result page with a query", "GET /result?x=1 HTTP/1.1\r\n", kBad, 2},
      {"result page by HEAD", "HEAD /result HTTP/1.1\r\n", kBad, 2},
      {"fourth word", "GET /callback?" + s + "&code=abc HTTP/1.1 extra\r\n", kBad, 2},
      {"http 2", "GET /callback?" + s + "&code=abc HTTP/2.0\r\n", kBad, 2},
      {"POST", "POST /callback?" + s + "&code=abc HTTP/1.1\r\n", kBad, 2},
      {"other path", "GET /favicon.ico HTTP/1.1\r\n", kBad, 2},
      {"bare callback", "GET /callback HTTP/1.1\r\n", kBad, 2},
      {"invalid utf-8: no reply", "GET /\xff HTTP/1.1\r\n", std::string(), 2},
      {"nothing sent", "", kBad, 2},
  };
  for (const auto& c : cases) {
    auto got = exchange_line(c.request, kState);
    const auto& outcome = got.second;
    EXPECT_EQ(got.first, c.reply) << c.name;
    EXPECT_EQ(static_cast<int>(outcome.index()), c.outcome) << c.name;
    if (const auto* code = std::get_if<CallbackCode>(&outcome)) {
      EXPECT_EQ(code->code, c.code) << c.name;
    }
    if (const auto* refused = std::get_if<CallbackRefused>(&outcome)) {
      EXPECT_EQ(refused->sentence, "De toestemming is geannuleerd of verlopen.") << c.name;
    }
  }
}

TEST(SandboxListenerTest, ALineLongerThanTheLimitIsCutAndRefused) {
  auto got = exchange_line("GET /callback?state=" + std::string(9000, 'a') + " HTTP/1.1\r\n", kState);
  EXPECT_EQ(got.first, kBad);
  EXPECT_TRUE(std::holds_alternative<CallbackOther>(got.second));
}

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

// Sends one request line to the loopback port and gives the whole reply ("" when nobody listens).
std::string send_line(std::uint16_t port, const std::string& line) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    (void)::write(fd, line.data(), line.size());
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

TEST(SandboxListenerTest, AForgedRequestDoesNotEndTheWaitAndTheRightOneDoes) {
  const auto port = free_port();
  auto listener = bind_callback_listener(port);
  ASSERT_TRUE(listener) << listener.error().message;
  std::atomic<bool> cancel{false};
  std::string wrong;
  std::string right;
  std::thread browser([&] {
    wrong = send_line(port, "GET /callback?state=forged&code=evil HTTP/1.1\r\n");
    right = send_line(port, std::string("GET /callback?state=") + kState + "&code=good HTTP/1.1\r\n");
  });
  auto code = await_sandbox_callback(*listener, kState, cancel, 10s);
  browser.join();
  ASSERT_TRUE(code) << code.error().message;
  EXPECT_EQ(*code, "good");
  EXPECT_EQ(wrong, kBad);
  EXPECT_EQ(right, kSeeOther);

  // The result page window answers once and then closes the port.
  std::thread page([l = std::move(listener).value()]() mutable { serve_sandbox_result_page(std::move(l), 2s); });
  EXPECT_EQ(send_line(port, "GET /result HTTP/1.1\r\n"), kPage);
  page.join();
  EXPECT_EQ(send_line(port, "GET /result HTTP/1.1\r\n"), "");
}

TEST(SandboxListenerTest, CancelAndDeadlineEndTheWait) {
  auto listener = bind_callback_listener(free_port());
  ASSERT_TRUE(listener);
  std::atomic<bool> cancel{false};
  std::thread canceller([&] {
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  // Only the cancel can end this wait: without it the test would not end.
  auto r = await_sandbox_callback(*listener, kState, cancel, std::chrono::hours(24));
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "De sandboxaanvraag is gestopt of verlopen.");

  std::atomic<bool> never{false};
  const auto start = std::chrono::steady_clock::now();
  r = await_sandbox_callback(*listener, kState, never, 300ms);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "De sandboxaanvraag is gestopt of verlopen.");
}

TEST(SandboxListenerTest, BindsLoopbackOnlyAndRefusesATakenPort) {
  const auto port = free_port();
  auto first = bind_callback_listener(port);
  ASSERT_TRUE(first);
  sockaddr_in bound{};
  socklen_t len = sizeof bound;
  getsockname(first->descriptor(), reinterpret_cast<sockaddr*>(&bound), &len);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  auto second = bind_callback_listener(port);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().message, "Poort 18848 is al in gebruik. Sluit een eerdere sandboxtest.");
}

TEST(SandboxTextTest, WhiteSpaceAndControlsAreJudgedOnWellFormedUtf8Only) {
  struct Case {
    const char* name;
    std::string text;
    bool well_formed;
    std::string trimmed;
    std::vector<std::string> words;  // split_white_space; nothing when ill-formed
    bool free_of_controls;
  };
  const std::vector<Case> cases = {
      {"empty", "", true, "", {}, true},
      {"only white space, with a no-break space and an ideographic space", " \t\u00a0\u3000\n", true, "", {}, false},
      {"accents and an emoji between spaces", "\u2003 caf\u00e9 \U0001F600\u2003", true, "caf\u00e9 \U0001F600",
       {"caf\u00e9", "\U0001F600"}, true},
      {"a C1 control", "a\u0085b", true, "a\u0085b", {"a", "b"}, false},
      {"DEL", "a\x7f", true, "a\x7f", {"a\x7f"}, false},
      {"an overlong slash", " \xc0\xaf ", false, " \xc0\xaf ", {}, false},
      {"a surrogate", "\xed\xa0\x80", false, "\xed\xa0\x80", {}, false},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", false, "\xf4\x90\x80\x80", {}, false},
      {"a cut sequence", "ab\xe2\x82", false, "ab\xe2\x82", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(well_formed_utf8(c.text), c.well_formed) << c.name;
    EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.name;
    const auto words = split_white_space(c.text);
    EXPECT_EQ(words.has_value(), c.well_formed) << c.name;
    if (words) EXPECT_EQ(std::vector<std::string>(words->begin(), words->end()), c.words) << c.name;
    EXPECT_EQ(free_of_controls(c.text), c.free_of_controls) << c.name;
  }
}

// The helpers walk the text in place; the strict decoder of the aggregator rules, which builds the list
// of characters, must agree with them on every text.
TEST(SandboxTextTest, InPlaceHelpersAgreeWithTheStrictDecoderOnRandomBytes) {
  namespace ebn = enable_banking_normalize;
  const std::string bytes("a \t\n\x1f\x7f\x80\x85\xa0\xbf\xc0\xc2\xc3\xdf\xe0\xe2\xe3\xed\xef\xf0\xf4\xf5\xff", 23);
  std::mt19937 random(20261227);
  for (int n = 0; n < 20'000; ++n) {
    std::string text;
    const int length = static_cast<int>(random() % 9);
    for (int i = 0; i < length; ++i) text += bytes[random() % bytes.size()];
    const auto points = ebn::decode_utf8(text);
    SCOPED_TRACE(::testing::PrintToString(text));
    ASSERT_EQ(well_formed_utf8(text), points.has_value());
    if (!points) {
      EXPECT_EQ(trim_white_space(text), text);
      EXPECT_FALSE(split_white_space(text));
      EXPECT_FALSE(free_of_controls(text));
      continue;
    }
    std::size_t first = 0;
    std::size_t last = points->size();
    while (first < last && ebn::is_unicode_white_space((*points)[first].value)) ++first;
    while (last > first && ebn::is_unicode_white_space((*points)[last - 1].value)) --last;
    const std::string_view trimmed = first == last ? std::string_view()
        : std::string_view(text).substr((*points)[first].offset,
                                        (*points)[last - 1].offset + (*points)[last - 1].size - (*points)[first].offset);
    EXPECT_EQ(trim_white_space(text), trimmed);
    bool controls = false;
    for (const auto& p : *points) controls = controls || p.value < 0x20 || (p.value >= 0x7f && p.value <= 0x9f);
    EXPECT_EQ(free_of_controls(text), !controls);
    EXPECT_TRUE(split_white_space(text));
  }
}

TEST(SandboxTextTest, FormPairsAndTheirEncodingRoundTrip) {
  const auto pairs = form_pairs("a=1&&b=x+y%20z&c&d=%zz&=e");
  ASSERT_EQ(pairs.size(), 5u);
  EXPECT_EQ(pairs[1], std::make_pair(std::string("b"), std::string("x y z")));
  EXPECT_EQ(pairs[2], std::make_pair(std::string("c"), std::string()));
  EXPECT_EQ(pairs[3].second, "%zz");
  const std::string key = "page 2&next=ü/+%";
  EXPECT_EQ(form_encode(key), "page+2%26next%3D%C3%BC%2F%2B%25");
  EXPECT_EQ(form_pairs("continuation_key=" + form_encode(key))[0].second, key);
}

// ---- with the aggregator double ------------------------------------------------------------------

class QueueDialog final : public SandboxKeyDialog {
 public:
  std::optional<std::filesystem::path> pick_sandbox_key_file() override {
    std::lock_guard lock(mutex_);
    if (answers_.empty()) return std::nullopt;
    auto next = answers_.front();
    answers_.pop_front();
    if (next && next->string() == "!throw") throw std::runtime_error("no dialog");
    return next;
  }
  void push(std::optional<std::filesystem::path> p) {
    std::lock_guard lock(mutex_);
    answers_.push_back(std::move(p));
  }

 private:
  std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
};

json booked(const std::string& id, const std::string& amount = "12.50", const char* status = "BOOK") {
  return json{{"status", status}, {"entry_reference", id}, {"booking_date", "2024-03-05"},
              {"transaction_amount", {{"amount", amount}, {"currency", "EUR"}}}, {"credit_debit_indicator", "DBIT"},
              {"creditor", {{"name", "Verhuurder"}}}, {"remittance_information", json::array({"Huur", "maart"})}};
}

class AisSandboxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake_ = new fakes::FakeAggregatorSandbox(folder_.path() / "fake"); }
  static void TearDownTestSuite() {
    delete fake_;
    fake_ = nullptr;
  }

  AisSandboxTest() {
    w.add_household();
    token = w.install(w.owner_session());
    fake_->script({});
    key_file = w.fx.dir.path() / "sandbox.pem";
    std::ofstream(key_file) << test_key().pkcs8();
  }
  ~AisSandboxTest() override {
    // Ends any run that still waits, so that the pool's jobs end quickly, and joins them before the rest goes.
    if (auto slot = jobs.slot.lock()) clear_sandbox_job(**slot);
    pool.reset();
  }

  // Waits until every task of the runs so far has ended; the services have no pool afterwards.
  void join_tasks() { pool.reset(); }

  // Waits for a condition that a run or the double brings about; false when it never came.
  template <typename Condition>
  static bool eventually(Condition condition) {
    const auto end = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // Until a run that was told to stop has let go of the callback port; asking for the result page ends its
  // page window at once.
  bool port_released() const {
    return eventually([&] {
      if (bind_callback_listener(port).ok()) return true;
      send_line(port, "GET /result HTTP/1.1\r\n");
      return false;
    });
  }

  json aggregator(json overrides = json::object()) const {
    json script = {
        {"GET /application",
         {answer({{"environment", "SANDBOX"}, {"active", true}, {"kid", kAppId},
                  {"redirect_urls", json::array({"https://elsewhere.example/", services.settings.redirect_url()})}})}},
        {"GET /aspsps", {answer({{"aspsps", json::array({json{{"name", "Mock ASPSP"}, {"country", "NL"}}})}})}},
        {"POST /auth", {answer({{"url", std::string("https://consent.test/ais/start?sessionid=") + kConsentSession}})}},
        {"POST /sessions", {answer({{"session_id", kSessionId}, {"accounts", json::array({json{{"uid", kUid}}})}})}},
        {"GET /accounts/" + std::string(kUid) + "/details",
         {answer({{"name", "Tessaryn Sandbox EUR"}, {"account_id", {{"iban", kIban}}}})}},
        {"GET /accounts/" + std::string(kUid) + "/balances",
         {answer({{"balances", json::array({json{{"balance_type", "ITAV"},
                                                 {"balance_amount", {{"amount", "-15.5"}, {"currency", "EUR"}}}}})}})}},
        {"GET /accounts/" + std::string(kUid) + "/transactions",
         {answer({{"transactions", json::array({booked("r1"), booked("p1", "3.00", "PDNG")})}})}},
        {"DELETE /sessions/" + std::string(kSessionId), {json{{"status", 204}}}},
    };
    for (auto& [route, list] : overrides.items()) script[route] = list;
    return script;
  }

  const std::vector<json> requests_to(const std::string& prefix) const {
    std::vector<json> out;
    for (auto& r : fake_->requests()) {
      if ((r["method"].get<std::string>() + " " + r["path"].get<std::string>()).rfind(prefix, 0) == 0) out.push_back(r);
    }
    return out;
  }

  Result<json> begin(std::string_view app = kAppId) {
    dialog.push(key_file);
    return ais_sandbox_begin(services, token, app);
  }
  json status() {
    auto s = ais_sandbox_status(services, token);
    EXPECT_TRUE(s) << s.error().message;
    return s ? *s : json();
  }
  json wait_until_done() {
    eventually([&] { return status().value("state", "") != "waiting"; });
    return status();
  }
  // The browser's part: the redirect with the state the consent request carried, then the result page.
  std::pair<std::string, std::string> consent(const std::string& code = "the-code") {
    const auto auth = requests_to("POST /auth");
    EXPECT_EQ(auth.size(), 1u);
    const std::string state = auth.empty() ? "" : auth[0]["body"]["state"].get<std::string>();
    const std::string first = send_line(port, "GET /callback?state=" + state + "&code=" + code + " HTTP/1.1\r\n");
    const std::string page = send_line(port, "GET /result HTTP/1.1\r\n");
    return {first, page};
  }
  SandboxContext context() {
    client.emplace(common::build_http_client(services.settings.http).value());
    key.emplace(load_sandbox_key(test_key().pkcs8()).value());
    return SandboxContext{*client, *key, kAppId, services.settings, w.fx.clock};
  }

  static testing::TempDir folder_;
  static fakes::FakeAggregatorSandbox* fake_;
  testing::HouseholdWorld w;
  std::string token;
  std::filesystem::path key_file;
  SandboxState jobs;
  QueueDialog dialog;
  std::vector<std::string> opened;
  std::mutex opened_mutex;
  std::uint16_t port = free_port();
  std::optional<common::HttpClient> client;
  std::optional<SandboxKey> key;
  std::optional<common::TaskPool> pool{std::in_place, 4};  // joined first, in the destructor
  SandboxServices services{w.state,
                           jobs,
                           dialog,
                           *pool,
                           w.fx.random,
                           w.fx.clock,
                           SandboxSettings{fake_->base(), "consent.test", "enablebanking.com", "api.enablebanking.com",
                                           {.extra_ca_file = fake_->ca_file()}, port},
                           [this](std::string_view address) -> Result<void> {
                             std::lock_guard lock(opened_mutex);
                             opened.emplace_back(address);
                             return {};
                           },
                           20s,
                           100ms};
};

testing::TempDir AisSandboxTest::folder_;
fakes::FakeAggregatorSandbox* AisSandboxTest::fake_ = nullptr;

TEST_F(AisSandboxTest, EveryRequestCarriesAFreshlySignedToken) {
  fake_->script({{"GET /aspsps", {answer({{"aspsps", json::array()}})}}, {"DELETE /sessions/x", {json{{"status", 204}}}}});
  const auto ctx = context();
  ASSERT_TRUE(sandbox_signed_request(ctx, {"GET", "/aspsps?country=NL", std::nullopt}));
  auto gone = sandbox_signed_request(ctx, {"DELETE", "/sessions/x", std::nullopt});
  ASSERT_TRUE(gone) << gone.error().message;
  EXPECT_TRUE(gone->is_null());
  const auto log = fake_->requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["path"], "/aspsps?country=NL");
  EXPECT_EQ(log[0]["accept"], "application/json");
  const std::string bearer = log[0]["authorization"].get<std::string>();
  ASSERT_EQ(bearer.rfind("Bearer ", 0), 0u);
  const auto parts = split(bearer.substr(7), '.');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(decode_part(parts[0]).dump(), std::string(R"({"alg":"RS256","kid":")") + kAppId + R"(","typ":"JWT"})");
  EXPECT_EQ(decode_part(parts[1]).dump(),
            R"({"aud":"api.enablebanking.com","exp":1700000120,"iat":1700000000,"iss":"enablebanking.com"})");
  auto signature = common::base64url_decode(parts[2]);
  ASSERT_TRUE(signature);
  EXPECT_EQ(signature->size(), 256u);
  EXPECT_TRUE(test_key().verifies(parts[0] + "." + parts[1], *signature));
  EXPECT_NE(log[1]["authorization"], nullptr);
}

TEST_F(AisSandboxTest, AnswersBecomeJsonOrOneSentence) {
  const auto ctx = context();
  struct Case {
    const char* name;
    json answer;
    const char* sentence;
  };
  const std::vector<Case> cases = {
      {"refused", json{{"status", 500}, {"json", {{"error", "x"}}}}, "Enable Banking weigerde de sandboxaanvraag (HTTP 500)."},
      {"not found", json{{"status", 404}}, "Enable Banking weigerde de sandboxaanvraag (HTTP 404)."},
      {"not json", json{{"body", "<html>"}}, "Enable Banking gaf een ongeldig sandboxantwoord."},
      // Exactly the limit is read (and then judged as JSON); one byte more is refused unread.
      {"exactly 2 MiB", json{{"bodySize", 2'097'152}}, "Enable Banking gaf een ongeldig sandboxantwoord."},
      {"one byte more", json{{"bodySize", 2'097'153}}, "Het sandboxantwoord is te groot."},
  };
  for (const auto& c : cases) {
    fake_->script({{"GET /application", {c.answer}}});
    auto r = sandbox_signed_request(ctx, {"GET", "/application", std::nullopt});
    EXPECT_EQ(error_of(r), c.sentence) << c.name;
  }
  services.settings.api_base = "https://127.0.0.1:1";
  const SandboxContext nowhere{*client, *key, kAppId, services.settings, w.fx.clock};
  EXPECT_EQ(error_of(sandbox_signed_request(nowhere, {"GET", "/application", std::nullopt})),
            "Enable Banking reageerde niet. Probeer de sandbox opnieuw.");
}

TEST_F(AisSandboxTest, ACompleteRunEndsReadyWithTheBatchAndEndsTheAggregatorSession) {
  fake_->script(aggregator());
  auto r = begin("  5F2C8A1E-3B4D-4E6F-8A9B-0C1D2E3F4A5B\n");
  ASSERT_EQ(error_of(r), "(ok) {\"state\":\"waiting\"}");
  EXPECT_EQ(status(), json({{"state", "waiting"}}));
  {
    std::lock_guard lock(opened_mutex);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::string("https://consent.test/ais/start?sessionid=") + kConsentSession);
  }
  const auto auth = requests_to("POST /auth");
  ASSERT_EQ(auth.size(), 1u);
  const json& body = auth[0]["body"];
  EXPECT_EQ(body["access"]["valid_until"], "2023-11-14T23:13:20Z");
  EXPECT_EQ(body["aspsp"], json({{"name", "Mock ASPSP"}, {"country", "NL"}}));
  EXPECT_EQ(body["psu_type"], "personal");
  EXPECT_EQ(body["redirect_url"], services.settings.redirect_url());
  EXPECT_TRUE(common::is_canonical_uuid(body["state"].get<std::string>()));
  // The lower-cased id signs the tokens.
  const auto parts = split(auth[0]["authorization"].get<std::string>().substr(7), '.');
  EXPECT_EQ(decode_part(parts[0])["kid"], kAppId);

  const auto [redirect, page] = consent();
  EXPECT_EQ(redirect, kSeeOther);
  EXPECT_EQ(page, kPage);
  const json done = wait_until_done();
  EXPECT_EQ(done["state"], "ready") << done.dump();
  EXPECT_EQ(done["balanceCents"], -1550);
  EXPECT_EQ(done["mockIdentityUsed"], false);
  EXPECT_EQ(done["batch"]["provider"], "enable-banking");
  EXPECT_EQ(done["batch"]["account"], kIban);
  ASSERT_EQ(done["batch"]["transactions"].size(), 1u);  // the PDNG row leaves no pending marker
  EXPECT_EQ(done["batch"]["transactions"][0]["amount"], "-12.50");
  EXPECT_EQ(done["batch"]["transactions"][0]["description"], "Huur maart");
  EXPECT_EQ(requests_to("POST /sessions")[0]["body"], json({{"code", "the-code"}}));
  EXPECT_EQ(requests_to("DELETE /sessions/").size(), 1u);
}

TEST_F(AisSandboxTest, TheApplicationIdMustBeACanonicalUuid) {
  for (const char* id : {"{5f2c8a1e-3b4d-4e6f-8a9b-0c1d2e3f4a5b}", "5f2c8a1e3b4d4e6f8a9b0c1d2e3f4a5b", "", "5f2c8a1e"}) {
    EXPECT_EQ(error_of(ais_sandbox_begin(services, token, id)), "Vul het applicatie-ID van de Enable Banking-sandbox in.")
        << id;
  }
  EXPECT_EQ(status(), json({{"state", "idle"}}));
  EXPECT_EQ(error_of(ais_sandbox_begin(services, "not-the-session", kAppId)), kSessionGone);
}

TEST_F(AisSandboxTest, ASecondBeginOfTheSameSessionIsRefusedWhileTheFirstWaitsButReplacesAFinishedOne) {
  fake_->script(aggregator());
  ASSERT_TRUE(begin());
  EXPECT_EQ(error_of(begin()), "Rond eerst de lopende sandboxaanvraag af of annuleer die.");
  EXPECT_EQ(status(), json({{"state", "waiting"}}));
  ASSERT_TRUE(ais_sandbox_reset(services, token));
  EXPECT_EQ(status(), json({{"state", "idle"}}));

  ASSERT_TRUE(port_released());  // the cancelled wait and its result page let go of the port
  // After an error result a new begin replaces the job.
  {
    auto slot = jobs.slot.lock();
    **slot = SandboxJob{token, "old", json{{"state", "error"}, {"message", "x"}}};
  }
  EXPECT_EQ(error_of(begin()), "(ok) {\"state\":\"waiting\"}");
}

TEST_F(AisSandboxTest, ABeginOfAnotherSessionReplacesTheJob) {
  // A run that was told to stop keeps the port through its result page window until the page is asked for.
  services.result_page_window = 60s;
  fake_->script(aggregator());
  ASSERT_TRUE(begin());
  std::shared_ptr<std::atomic<bool>> first_cancel;
  {
    auto slot = jobs.slot.lock();
    first_cancel = (**slot)->cancel;
  }
  const std::string owner_token = token;
  token = w.install(w.second_parent_session());
  fake_->script(aggregator());
  port = services.settings.listener_port;
  ASSERT_EQ(error_of(begin()).substr(0, 4), "Poor");  // the first run still holds the port...
  EXPECT_TRUE(first_cancel->load());                  // ...but its job was cancelled by the claim
  ASSERT_TRUE(port_released());                       // its wait ends and the port is released
  fake_->script(aggregator());
  ASSERT_EQ(error_of(begin()), "(ok) {\"state\":\"waiting\"}");
  EXPECT_EQ(status(), json({{"state", "waiting"}}));
  token = w.install(w.owner_session());
  EXPECT_EQ(owner_token, token);
  EXPECT_EQ(status(), json({{"state", "idle"}}));  // the owner's job is gone, the other one stays hidden
  if (auto slot = jobs.slot.lock()) clear_sandbox_job(**slot);
  EXPECT_TRUE(port_released());  // the second run's page window ends as well
}

TEST_F(AisSandboxTest, ClosingTheDialogCancelsAndFailuresLeaveNoJobBehind) {
  dialog.push(std::nullopt);
  EXPECT_EQ(error_of(ais_sandbox_begin(services, token, kAppId)), "(ok) {\"state\":\"canceled\"}");
  EXPECT_EQ(status(), json({{"state", "idle"}}));

  dialog.push(std::filesystem::path("!throw"));
  EXPECT_EQ(error_of(ais_sandbox_begin(services, token, kAppId)), "Het keuzevenster kon niet worden geopend.");
  dialog.push(w.fx.dir.path() / "missing.pem");
  EXPECT_EQ(error_of(ais_sandbox_begin(services, token, kAppId)), "Het sleutelbestand kon niet worden geopend.");
  EXPECT_EQ(status(), json({{"state", "idle"}}));
}

TEST_F(AisSandboxTest, TheKeyFileMayHoldExactlySixteenKibibytes) {
  fake_->script(aggregator({{"GET /application", {answer({{"environment", "PRODUCTION"}, {"active", true}})}}}));
  std::string text = test_key().pkcs8();
  text += std::string(kMaxKeyFileBytes - text.size(), '\n');
  std::ofstream(key_file, std::ios::trunc) << text;
  // Read and accepted: the run gets as far as the registration check.
  EXPECT_EQ(error_of(begin()), "Gebruik een actieve sandboxapp met terugkeeradres http://127.0.0.1:18848/callback.");
  std::ofstream(key_file, std::ios::app) << "\n";
  EXPECT_EQ(error_of(begin()), "Het sleutelbestand is te groot.");
  std::ofstream(key_file, std::ios::trunc) << "\xff\xfe";
  EXPECT_EQ(error_of(begin()), "Het sleutelbestand kon niet worden gelezen.");
  EXPECT_EQ(status(), json({{"state", "idle"}}));
}

// The key file is opened without blocking: a named pipe picked in its place ends the begin at once with
// the key file's sentence, and leaves no job behind.
TEST_F(AisSandboxTest, AKeyFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
  const auto pipe = w.fx.dir.path() / "sandbox-pipe.pem";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const auto& file : {pipe, w.fx.dir.path()}) {
    dialog.push(file);
    EXPECT_EQ(error_of(ais_sandbox_begin(services, token, kAppId)), "Het sleutelbestand kon niet worden gelezen.") << file;
    EXPECT_EQ(status(), json({{"state", "idle"}}));
  }
  EXPECT_TRUE(fake_->requests().empty()) << "the aggregator was asked without a key";
}

TEST_F(AisSandboxTest, ATakenPortFailsTheBeginAndEmptiesTheSlot) {
  auto taken = bind_callback_listener(port);
  ASSERT_TRUE(taken);
  fake_->script(aggregator());
  EXPECT_EQ(error_of(begin()), "Poort 18848 is al in gebruik. Sluit een eerdere sandboxtest.");
  EXPECT_EQ(status(), json({{"state", "idle"}}));
  EXPECT_TRUE(fake_->requests().empty());
}

TEST_F(AisSandboxTest, TheSetUpChecksTheRegistrationTheTestBankAndTheConsentAddress) {
  const std::string sid = std::string("sessionid=") + kConsentSession;
  const auto auth = [](const std::string& url) { return json{{"POST /auth", {answer({{"url", url}})}}}; };
  struct Case {
    const char* name;
    json overrides;
    const char* expected;  // a sentence, or "waiting"
  };
  const char* kApp = "Gebruik een actieve sandboxapp met terugkeeradres http://127.0.0.1:18848/callback.";
  const char* kAddress = "De provider gaf geen geldige sandboxverwijzing.";
  const std::vector<Case> cases = {
      {"explicit port 443", auth("https://consent.test:443/ais/start?" + sid), "waiting"},
      {"inactive app", {{"GET /application", {answer({{"environment", "SANDBOX"}, {"active", false}})}}}, kApp},
      {"other kid",
       {{"GET /application",
         {answer({{"environment", "SANDBOX"}, {"active", true}, {"kid", "other"},
                  {"redirect_urls", json::array({services.settings.redirect_url()})}})}}},
       kApp},
      {"no redirect", {{"GET /application", {answer({{"environment", "SANDBOX"}, {"active", true},
                                                      {"redirect_urls", json::array()}})}}}, kApp},
      {"no mock bank", {{"GET /aspsps", {answer({{"aspsps", json::array({json{{"name", "Mock ASPSP"}, {"country", "FI"}}})}})}}},
       "Mock ASPSP is niet beschikbaar voor deze sandboxapp."},
      {"refused consent request", {{"POST /auth", {json{{"status", 422}}}}}, "Enable Banking weigerde de sandboxaanvraag (HTTP 422)."},
      {"no url", {{"POST /auth", {answer({{"link", "x"}})}}}, "Enable Banking gaf geen sandboxverwijzing."},
      {"not a url", auth("::nonsense"), "Ongeldige sandboxverwijzing."},
      {"http", auth("http://consent.test/ais/start?" + sid), kAddress},
      {"other host", auth("https://evil.test/ais/start?" + sid), kAddress},
      {"other port", auth("https://consent.test:8443/ais/start?" + sid), kAddress},
      {"user info", auth("https://me@consent.test/ais/start?" + sid), kAddress},
      {"other path", auth("https://consent.test/ais/start/?" + sid), kAddress},
      {"fragment", auth("https://consent.test/ais/start?" + sid + "#x"), kAddress},
      {"too long", auth("https://consent.test/ais/start?" + sid + "&x=" + std::string(8200, 'a')), kAddress},
      {"a second pair", auth("https://consent.test/ais/start?" + sid + "&locale=NL"), "De provider gaf geen geldige sandboxtest-ID."},
      {"upper-case session id", auth("https://consent.test/ais/start?sessionid=9A8B7C6D-5E4F-4A3B-9C2D-1E0F9A8B7C6D"),
       "De provider gaf geen geldige sandboxtest-ID."},
  };
  for (const auto& c : cases) {
    fake_->script(aggregator(c.overrides));
    const std::string got = error_of(begin());
    if (std::string(c.expected) == "waiting") {
      EXPECT_EQ(got, "(ok) {\"state\":\"waiting\"}") << c.name;
      ASSERT_TRUE(ais_sandbox_reset(services, token));
      ASSERT_TRUE(port_released()) << c.name;  // the cancelled wait and its result page let go of the port
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
    }
    EXPECT_EQ(status(), json({{"state", "idle"}})) << c.name;
  }
}

TEST_F(AisSandboxTest, AnAccountLockedDuringTheSetUpEndsItBeforeTheBrowserOpens) {
  fake_->script(aggregator({{"POST /auth", {json{{"status", 200}, {"delayMs", 300},
                                                {"json", {{"url", std::string("https://consent.test/ais/start?sessionid=") + kConsentSession}}}}}}}));
  std::thread locker([&] {
    std::this_thread::sleep_for(100ms);
    if (auto vault = w.state.vault.lock()) (**vault).session.reset();
  });
  auto r = begin();
  locker.join();
  EXPECT_EQ(error_of(r), kSessionGone);
  EXPECT_TRUE(opened.empty());
  auto slot = jobs.slot.lock();
  EXPECT_FALSE(**slot);
}

TEST_F(AisSandboxTest, ResettingWhileTheAccountIsReadDropsTheOutcome) {
  const std::string tx = "GET /accounts/" + std::string(kUid) + "/transactions";
  // The transactions are answered only once the job has been reset.
  const std::string gate = fake_->gate("transactions");
  fake_->script(aggregator({{tx, {json{{"holdUntil", gate}, {"json", {{"transactions", json::array()}}}}}}}));
  ASSERT_TRUE(begin());
  consent();
  ASSERT_TRUE(eventually([&] { return !requests_to(tx).empty(); }));
  ASSERT_TRUE(ais_sandbox_reset(services, token));
  fakes::FakeAggregatorSandbox::release(gate);
  join_tasks();  // the run goes on to its end
  EXPECT_EQ(requests_to("DELETE /sessions/").size(), 1u);
  EXPECT_EQ(status(), json({{"state", "idle"}}));
}

TEST_F(AisSandboxTest, AWaitThatTimesOutOrAConsentRefusedEndsInError) {
  services.consent_wait = 300ms;
  fake_->script(aggregator());
  ASSERT_TRUE(begin());
  EXPECT_EQ(wait_until_done(), json({{"state", "error"}, {"message", "De sandboxaanvraag is gestopt of verlopen."}}));
  EXPECT_TRUE(requests_to("POST /sessions").empty());

  services.consent_wait = 20s;
  fake_->script(aggregator());
  ASSERT_TRUE(port_released());  // the first run's result page window closes the port
  ASSERT_TRUE(begin());
  const auto auth = requests_to("POST /auth");
  ASSERT_EQ(auth.size(), 1u);
  const std::string state = auth[0]["body"]["state"].get<std::string>();
  EXPECT_EQ(send_line(port, "GET /callback?state=" + state + "&error=access_denied HTTP/1.1\r\n"), kSeeOther);
  EXPECT_EQ(wait_until_done(), json({{"state", "error"}, {"message", "De toestemming is geannuleerd of verlopen."}}));
}

// ---- reading the account (after the redirect) ------------------------------------------------------

TEST_F(AisSandboxTest, TheReadInsistsOnTheOneFictiveAccount) {
  const std::string acc = "/accounts/" + std::string(kUid);
  const auto session = [](json accounts) {
    return json{{"POST /sessions", {answer({{"session_id", kSessionId}, {"accounts", std::move(accounts)}})}}};
  };
  struct Case {
    const char* name;
    json overrides;
    json expect;  // a sentence, or a member of the ready status to compare
  };
  const std::vector<Case> cases = {
      {"two accounts", session(json::array({json{{"uid", kUid}}, json{{"uid", kSessionId}}})),
       "Selecteer precies één fictieve rekening."},
      {"no account", session(json::array()), "Selecteer precies één fictieve rekening."},
      {"uid as the element itself", session(json::array({kUid})), json{{"account", kIban}}},
      {"uid not canonical", session(json::array({"0F8FAD5B-D9CB-469F-A165-70867728950E"})),
       "Enable Banking gaf geen geldige fictieve rekening terug."},
      {"details text only", {{"GET " + acc + "/details", {answer({{"name", "Ander"}, {"details", "Fictieve Tessaryn-betaalrekening"}})}}},
       json{{"account", "NL12DEMO0000000042"}, {"mock", true}}},
      {"neither name nor details", {{"GET " + acc + "/details", {answer({{"name", "Ander"}})}}},
       "Kies de fictieve rekening Tessaryn Sandbox EUR in Mock ASPSP."},
      {"empty iban", {{"GET " + acc + "/details", {answer({{"name", "Tessaryn Sandbox EUR"}, {"account_id", {{"iban", ""}}}})}}},
       json{{"account", "NL12DEMO0000000042"}, {"mock", true}}},
      {"clav only", {{"GET " + acc + "/balances", {answer({{"balances", json::array({json{{"balance_type", "CLAV"},
          {"balance_amount", {{"amount", "1.00"}, {"currency", "EUR"}}}}})}})}}}, json{{"balance", nullptr}}},
      {"first itav unreadable", {{"GET " + acc + "/balances", {answer({{"balances", json::array({
          json{{"balance_type", "ITAV"}, {"balance_amount", {{"amount", "1.005"}, {"currency", "EUR"}}}},
          json{{"balance_type", "ITAV"}, {"balance_amount", {{"amount", "2.00"}, {"currency", "EUR"}}}}})}})}}},
       json{{"balance", nullptr}}},
      {"no balance list", {{"GET " + acc + "/balances", {answer(nullptr)}}}, json{{"balance", nullptr}}},
      {"transactions not a list", {{"GET " + acc + "/transactions", {answer({{"transactions", "none"}})}}},
       "Ongeldige lijst met sandboxtransacties."},
      {"a booked row that does not normalise",
       {{"GET " + acc + "/transactions", {answer({{"transactions", json::array({json{{"status", "BOOK"}}})}})}}}, ""},
      {"session end refused", {{"DELETE /sessions/" + std::string(kSessionId), {json{{"status", 404}}}}},
       "Enable Banking weigerde de sandboxaanvraag (HTTP 404)."},
  };
  const auto ctx = context();
  for (const auto& c : cases) {
    fake_->script(aggregator(c.overrides));
    AccountRead read = read_sandbox_account(ctx, "code");
    json outcome = read.outcome;
    if (read.session_id) {
      auto ended = sandbox_signed_request(ctx, {"DELETE", "/sessions/" + *read.session_id, std::nullopt});
      if (!ended) outcome = json{{"state", "error"}, {"message", ended.error().message}};
    }
    EXPECT_TRUE(read.session_answered) << c.name;
    if (c.expect.is_string()) {
      EXPECT_EQ(outcome["state"], "error") << c.name;
      if (!c.expect.get<std::string>().empty()) {
        EXPECT_EQ(outcome["message"], c.expect) << c.name;
      }
    } else {
      ASSERT_EQ(outcome["state"], "ready") << c.name << ": " << outcome.dump();
      if (c.expect.contains("account")) {
        EXPECT_EQ(outcome["batch"]["account"], c.expect["account"]) << c.name;
      }
      if (c.expect.contains("mock")) {
        EXPECT_EQ(outcome["mockIdentityUsed"], c.expect["mock"]) << c.name;
      }
      if (c.expect.contains("balance")) {
        EXPECT_EQ(outcome["balanceCents"], c.expect["balance"]) << c.name;
      }
    }
  }
}

TEST_F(AisSandboxTest, PagingFollowsTheKeyAndStopsAtTheLimits) {
  const std::string tx = "GET /accounts/" + std::string(kUid) + "/transactions";
  const auto rows = [](int page, int count) {
    json list = json::array();
    for (int i = 0; i < count; ++i) list.push_back(booked("p" + std::to_string(page) + "-" + std::to_string(i)));
    return list;
  };
  const auto ctx = context();

  fake_->script(aggregator({{tx, {answer({{"transactions", rows(1, 2)}, {"continuation_key", "next page&x=1"}}),
                                  answer({{"transactions", rows(2, 1)}, {"continuation_key", ""}})}}}));
  auto read = read_sandbox_account(ctx, "code");
  ASSERT_EQ(read.outcome["state"], "ready") << read.outcome.dump();
  EXPECT_EQ(read.outcome["batch"]["transactions"].size(), 3u);
  const auto pages = requests_to("GET /accounts/" + std::string(kUid) + "/transactions");
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1]["path"], "/accounts/" + std::string(kUid) + "/transactions?continuation_key=next+page%26x%3D1");

  fake_->script(aggregator({{tx, {answer({{"transactions", rows(1, 400)}, {"continuation_key", "a"}}),
                                  answer({{"transactions", rows(2, 400)}, {"continuation_key", "b"}}),
                                  answer({{"transactions", rows(3, 400)}})}}}));
  EXPECT_EQ(read_sandbox_account(ctx, "code").outcome["message"], "Er zijn te veel sandboxboekingen om te controleren.");

  fake_->script(aggregator({{tx, {answer({{"transactions", rows(1, 1)}, {"continuation_key", "same"}})}}}));
  EXPECT_EQ(read_sandbox_account(ctx, "code").outcome["message"], "Enable Banking gaf ongeldige sandboxpaginering.");

  fake_->script(aggregator({{tx, {answer({{"transactions", rows(1, 1)}, {"continuation_key", std::string(2049, 'k')}})}}}));
  EXPECT_EQ(read_sandbox_account(ctx, "code").outcome["message"], "Enable Banking gaf ongeldige sandboxpaginering.");
}

}  // namespace
}  // namespace tessaryn::ais_sandbox
