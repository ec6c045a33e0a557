// The HTTPS client and the capped reader against a loopback server whose CA is made for this run.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "../fakes/https_server.h"
#include "common/host_sentences.h"
#include "common/http_client.h"

namespace tessaryn::common {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr std::size_t kCap = 65'536;  // the feedback and update-feed cap
constexpr std::string_view kNoAnswer = "Geen antwoord van de testdienst.";

// One server serves the whole suite. It is held in a static pointer because the suite-wide set-up
// and tear-down are static and run outside any test object.
class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Each route makes the server behave in one particular way. A route with declaredLength can
    // promise more than it sends, and closeAfterBytes cuts the connection part way. Where no
    // bodyFill is given, the tests expect a body of the letter a.
    const json routes = json::array({
        {{"path", "/at-cap"}, {"bodySize", kCap}, {"bodyFill", "x"}},
        {{"path", "/over-cap"}, {"bodySize", kCap + 1}},
        // The body would come only after the request's time-out: a reader that waits for it fails otherwise.
        {{"path", "/declared-over-cap"}, {"declaredLength", kCap + 1}, {"bodyDelayMs", 20'000}},
        {{"path", "/chunked-at-cap"}, {"chunked", true}, {"chunkSize", 4096}, {"bodySize", kCap}, {"bodyFill", "y"}},
        {{"path", "/chunked-over-cap"}, {"chunked", true}, {"chunkSize", 4096}, {"bodySize", kCap + 1}},
        {{"path", "/empty"}, {"body", ""}},
        {{"path", "/trailers"},
         {"chunked", true},
         {"chunkSize", 10},
         {"bodySize", 30},
         {"headers", {{"Trailer", "X-Checksum"}}},
         {"trailers", {{"X-Checksum", "abc"}}}},
        {{"path", "/cut"}, {"declaredLength", 1000}, {"bodySize", 1000}, {"closeAfterBytes", 100}},
        {{"path", "/cut-chunked"}, {"chunked", true}, {"chunkSize", 100}, {"bodySize", 1000}, {"closeAfterBytes", 300}},
        {{"path", "/slow-head"}, {"delayMs", 5000}, {"body", "late"}},
        // The head at once, the body long after any time-out of these tests.
        {{"path", "/stalled-body"}, {"chunked", true}, {"bodyDelayMs", 60'000}, {"bodySize", 100}},
        {{"path", "/redirect"},
         {"status", 302},
         {"headers", {{"Location", "/at-cap"}, {"X-Test", "moved"}}},
         {"body", "moved"}},
        {{"path", "/refusal"}, {"status", 503}, {"body", R"({"message":"later"})"}},
        {{"path", "/echo"}, {"echo", true}},
    });
    server_ = new fakes::FakeHttpsServer(routes);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A client that accepts the server's certificate because it is given the authority made for this
  // run. The server must already be running, since the path of that authority comes from it.
  static HttpClient trusting_client() {
    auto client = build_http_client(HttpSettings{.extra_ca_file = server_->ca_file()});
    EXPECT_TRUE(client.ok()) << client.error().message;
    return std::move(client).value();
  }

  // The time limit covers the whole exchange, reading the body included, which the stalled-body
  // test depends on.
  static HttpRequest get(const std::string& path, std::chrono::milliseconds timeout = 10s) {
    HttpRequest r;
    r.url = server_->url(path);
    r.total_timeout = timeout;
    return r;
  }

  // Gives an empty text when the file cannot be opened.
  static std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static fakes::FakeHttpsServer* server_;
};

fakes::FakeHttpsServer* HttpClientTest::server_ = nullptr;

// An empty sentence means success, and then the body must be size copies of fill. In refused cases
// both are zero and unused.
struct CapCase {
  const char* name;
  const char* path;
  std::size_t cap;
  std::string_view sentence;  // empty: the body is read
  std::size_t size;
  char fill;
};

TEST_F(HttpClientTest, CappedReaderAcceptsUpToTheCapAndRefusesOneByteMore) {
  const CapCase cases[] = {
      {"declared length exactly the cap", "/at-cap", kCap, {}, kCap, 'x'},
      {"declared length one over the cap", "/over-cap", kCap, sentences::kResponseTooLarge, 0, 0},
      {"declared over the cap, body never sent", "/declared-over-cap", kCap, sentences::kResponseTooLarge, 0, 0},
      {"no declared length, exactly the cap", "/chunked-at-cap", kCap, {}, kCap, 'y'},
      {"no declared length, one over the cap", "/chunked-over-cap", kCap, sentences::kResponseTooLarge, 0, 0},
      {"a larger cap takes the same body", "/chunked-over-cap", kCap + 1, {}, kCap + 1, 'a'},
      {"empty body", "/empty", kCap, {}, 0, 0},
      {"empty body with a cap of zero", "/empty", 0, {}, 0, 0},
      {"connection cut inside a declared length", "/cut", kCap, sentences::kResponseIncomplete, 0, 0},
      {"connection cut inside a chunked body", "/cut-chunked", kCap, sentences::kResponseIncomplete, 0, 0},
  };
  const HttpClient client = trusting_client();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Five seconds is well below the 20 seconds that /declared-over-cap holds back its body. The
    // refusal must therefore come from the declared length alone; a reader that waited would run
    // into the time limit and report an incomplete answer.
    auto answer = client.send(get(c.path, 5s), kNoAnswer);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    // The head arrives in order in every case. A body that is too long or cut off shows up only
    // when it is read.
    EXPECT_EQ(answer->status(), 200);
    // The answer is moved into the reader, so it can be read once.
    auto body = read_capped_response(std::move(answer).value(), c.cap);
    if (c.sentence.empty()) {
      ASSERT_TRUE(body.ok()) << body.error().message;
      EXPECT_EQ(body.value(), std::string(c.size, c.fill));
    } else {
      // The streamed text is evaluated only when the assertion fails, so value() is not touched on
      // a refusal.
      ASSERT_FALSE(body.ok()) << "read " << body.value().size() << " bytes";
      EXPECT_EQ(body.error().message, c.sentence);
    }
  }
}

TEST_F(HttpClientTest, PieceReaderHandsOnEveryFrameAndStopsWhenAsked) {
  const HttpClient client = trusting_client();
  {
    auto answer = client.send(get("/chunked-at-cap", 5s), kNoAnswer);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    std::string joined;
    int pieces = 0;
    // The callback sees each piece as it arrives and returns true to go on.
    auto read = read_response_pieces(std::move(answer).value(), [&](std::string_view piece) {
      joined.append(piece);
      ++pieces;
      return true;
    });
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(joined, std::string(kCap, 'y'));
    // The server sends 65536 / 4096 = 16 chunks, but the test asks only for more than one, as
    // pieces need not match the server's chunks.
    EXPECT_GT(pieces, 1) << "a large body arrives in more than one frame";
  }
  {
    auto answer = client.send(get("/chunked-at-cap", 5s), kNoAnswer);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    std::size_t seen = 0;
    auto read = read_response_pieces(std::move(answer).value(), [&](std::string_view piece) {
      seen += piece.size();
      // Returns false once 8192 bytes have been seen. With pieces of 4096, the second brings the
      // sum to 8192 and stops the reading, which is reported with the same sentence as an answer
      // over the cap.
      return seen < 8192;
    });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, sentences::kResponseTooLarge);
    EXPECT_LT(seen, kCap) << "nothing more is read once the reader stops";
  }
  {
    auto answer = client.send(get("/cut-chunked", 5s), kNoAnswer);
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    // The callback takes everything, so the error comes from the broken connection and not from
    // the reader stopping.
    auto read = read_response_pieces(std::move(answer).value(), [](std::string_view) { return true; });
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, sentences::kResponseIncomplete);
  }
}

TEST_F(HttpClientTest, TrailersAreSkippedNotCountedAsBody) {
  auto answer = trusting_client().send(get("/trailers"), kNoAnswer);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_FALSE(answer->declared_length().has_value());
  // The cap equals the body, three chunks of 10 bytes. If the trailer counted as body, the reading
  // would go over the cap.
  auto body = read_capped_response(std::move(answer).value(), 30);
  ASSERT_TRUE(body.ok()) << body.error().message;
  EXPECT_EQ(body.value(), std::string(30, 'a'));
}

// The client does not follow the Location header. Had it done so, the status would be 200 and the
// body the 65536 letters of /at-cap. Header names are found whatever their case.
TEST_F(HttpClientTest, ARedirectComesBackAsTheAnswer) {
  auto answer = trusting_client().send(get("/redirect"), kNoAnswer);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer->status(), 302);
  EXPECT_EQ(answer->header("location"), "/at-cap");
  EXPECT_EQ(answer->header("X-TEST"), "moved");
  auto body = read_capped_response(std::move(answer).value(), kCap);
  ASSERT_TRUE(body.ok()) << body.error().message;
  EXPECT_EQ(body.value(), "moved");
}

// ok() says that an answer came, not that the server agreed, so callers must look at the status
// themselves. The declared 19 bytes are the length of the JSON text.
TEST_F(HttpClientTest, ARefusalStatusIsLeftToTheCaller) {
  auto answer = trusting_client().send(get("/refusal"), kNoAnswer);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer->status(), 503);
  EXPECT_EQ(answer->declared_length(), 19u);
  auto body = read_capped_response(std::move(answer).value(), kCap);
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body.value(), R"({"message":"later"})");
}

TEST_F(HttpClientTest, ServerWhoseAuthorityIsNotGivenIsRefused) {
  auto plain = build_http_client();
  ASSERT_TRUE(plain.ok());
  // Certificate checking fails before any answer exists, so the caller gets the sentence it passed
  // in for that case.
  auto refused = plain->send(get("/at-cap"), kNoAnswer);
  ASSERT_FALSE(refused.ok()) << "status " << refused->status();
  EXPECT_EQ(refused.error().message, kNoAnswer);

  // Trusting the authority in one client leaves no trace in the next one.
  auto trusted = trusting_client().send(get("/empty"), kNoAnswer);
  ASSERT_TRUE(trusted.ok()) << trusted.error().message;
  auto again = build_http_client()->send(get("/empty"), kNoAnswer);
  EXPECT_FALSE(again.ok());
}

TEST_F(HttpClientTest, AuthorityAsTextAndByHostName) {
  // The authority can be given as PEM text instead of a file. The request goes to localhost by
  // name, so the certificate must be valid for that name as well.
  auto client = build_http_client(HttpSettings{.extra_ca_pem = file_text(server_->ca_file())});
  ASSERT_TRUE(client.ok()) << client.error().message;
  HttpRequest r = get("/empty");
  r.url = "https://localhost:" + std::to_string(server_->port()) + "/empty";
  auto answer = client->send(r, kNoAnswer);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  EXPECT_EQ(answer->status(), 200);
}

// A bad authority is reported when the client is built, not at the first request, so no client
// exists that quietly lacks the authority it was given.
TEST_F(HttpClientTest, UnusableAuthorityFailsTheBuild) {
  const std::string pem = file_text(server_->ca_file());
  const HttpSettings cases[] = {
      {.extra_ca_file = server_->ca_file() + ".missing"},
      {.extra_ca_pem = "not a certificate"},
      {.extra_ca_pem = pem.substr(0, pem.size() / 2)},  // damaged mid-way
  };
  for (const auto& settings : cases) {
    auto client = build_http_client(settings);
    ASSERT_FALSE(client.ok());
    EXPECT_EQ(client.error().message, sentences::kSecureConnectionFailed);
  }
}

TEST_F(HttpClientTest, TimeOutBeforeTheHeadIsNoAnswerAndWhileReadingIsIncomplete) {
  const HttpClient client = trusting_client();
  // The server holds its head back for 5 seconds, far beyond the 300 milliseconds allowed. Without
  // a head there is no answer object, only the caller's own sentence.
  auto head = client.send(get("/slow-head", 300ms), kNoAnswer);
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error().message, kNoAnswer);

  // What is tested is the reading after the head: on a loaded machine the head itself may come after a
  // short limit, so the limit grows until the head is in time.
  for (const auto limit : {1s, 4s, 16s}) {
    auto answer = client.send(get("/stalled-body", limit), kNoAnswer);
    // The head itself was too late, so the next and longer limit is tried. All three limits stay
    // under the 60 seconds the body is held back, so the body can never arrive in time.
    if (!answer.ok()) continue;
    auto body = read_capped_response(std::move(answer).value(), kCap);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().message, sentences::kResponseIncomplete);
    return;
  }
  FAIL() << "the head never came within 16 seconds";
}

TEST_F(HttpClientTest, UnansweredRequestsCanBeToldApart) {
  const HttpClient client = trusting_client();
  // The three sentences stand for a time-out, a failed connection and everything else, in that
  // order.
  const HttpClient::NoAnswer kinds{"te laat", "geen verbinding", "anders"};
  auto late = client.send(get("/slow-head", 300ms), kinds);
  ASSERT_FALSE(late.ok());
  EXPECT_EQ(late.error().message, "te laat");
  HttpRequest closed;
  // Nothing is expected to listen on port 1 of the loopback address, so the connection is refused
  // at once.
  closed.url = "https://127.0.0.1:1/";
  auto refused = client.send(closed, kinds);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "geen verbinding");
  HttpRequest nowhere;
  // The .invalid domain is reserved and does not resolve. A failed name lookup counts as
  // "everything else" and not as a failed connection.
  nowhere.url = "https://name.invalid/";
  auto unresolved = client.send(nowhere, kinds);
  ASSERT_FALSE(unresolved.ok());
  EXPECT_EQ(unresolved.error().message, "anders");
  // An untrusted certificate is no connection failure either.
  auto untrusted = build_http_client()->send(get("/empty"), kinds);
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().message, "anders");
}

TEST_F(HttpClientTest, PlainHttpAndMalformedRequestsAreNotSent) {
  const HttpClient client = trusting_client();
  HttpRequest plain = get("/empty");
  plain.url = "http://127.0.0.1:" + std::to_string(server_->port()) + "/empty";
  HttpRequest injected = get("/echo");
  // The line break inside the value would start a second header, X-B, if it were sent as it
  // stands.
  injected.headers.push_back({"X-A", "1\r\nX-B: 2"});
  HttpRequest bad_method = get("/echo");
  // The blank would put a second word into the request line, where the path belongs.
  bad_method.method = "GET /other";
  for (const HttpRequest* r : {&plain, &injected, &bad_method}) {
    auto answer = client.send(*r, kNoAnswer);
    ASSERT_FALSE(answer.ok()) << r->url << " " << r->method;
    EXPECT_EQ(answer.error().message, kNoAnswer);
  }
}

// Sends a request to the echo route and gives the server's description of what it received. A
// failure comes back as an object with an "error" member, which callers check before they look at
// other fields.
json echo_of(const HttpClient& client, const HttpRequest& r) {
  auto answer = client.send(r, kNoAnswer);
  if (!answer.ok()) return {{"error", answer.error().message}};
  auto body = read_capped_response(std::move(answer).value(), kCap);
  if (!body.ok()) return {{"error", body.error().message}};
  return json::parse(body.value());
}

// Decodes the echoed body from base64, which the server uses so that bytes that are no valid text
// survive in JSON. Decoding ends at the first character outside the alphabet, which includes the
// padding sign.
std::string decoded(const json& echo) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (char c : echo.at("bodyBase64").get<std::string>()) {
    const auto at = alphabet.find(c);
    if (at == std::string::npos) break;
    // Each character adds 6 bits, and a byte is taken out once 8 are waiting. For "ey" the values
    // 30 and 50 give 12 bits: the upper 8 are 0x7B, an opening brace, and 4 remain for the next
    // character. Older bits pile up above and are cut off by the mask.
    value = (value << 6) | static_cast<unsigned>(at);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xff);
    }
  }
  return out;
}

TEST_F(HttpClientTest, JsonBodiesHeadersAndMethodsAreSentAsGiven) {
  const HttpClient client = trusting_client();
  HttpRequest post = HttpRequest::json_post(server_->url("/echo?x=1"), R"({"a":1})");
  post.headers.push_back({"Authorization", "Bearer t"});
  const json echo = echo_of(client, post);
  ASSERT_FALSE(echo.contains("error")) << echo.dump();
  // The path is echoed with its query, and the header names come back in lower case.
  EXPECT_EQ(echo["method"], "POST");
  EXPECT_EQ(echo["path"], "/echo?x=1");
  EXPECT_EQ(echo["headers"]["content-type"], "application/json");
  EXPECT_EQ(echo["headers"]["authorization"], "Bearer t");
  EXPECT_EQ(decoded(echo), R"({"a":1})");

  HttpRequest del = get("/echo");
  del.method = "DELETE";
  EXPECT_EQ(echo_of(client, del)["method"], "DELETE");
}

TEST_F(HttpClientTest, MultipartFormCarriesFieldsAndFiles) {
  HttpRequest r;
  r.method = "POST";
  r.url = server_->url("/echo");
  // The second field has a file name and a type, the first has neither. The length 9 is given
  // explicitly because the data holds a zero byte, at which a plain literal would end.
  r.form = {
      {.name = "message", .data = "Hallo \xC3\xA9\xC3\xA9n"},
      {.name = "attachment", .data = std::string("PNG\0bytes", 9), .filename = "scherm.png", .content_type = "image/png"},
  };
  const json echo = echo_of(trusting_client(), r);
  ASSERT_FALSE(echo.contains("error")) << echo.dump();
  const std::string type = echo["headers"]["content-type"];
  ASSERT_TRUE(type.starts_with("multipart/form-data; boundary=")) << type;
  const std::string body = decoded(echo);
  // In the body each part is preceded by two dashes and the boundary named in the header. The same
  // line with two more dashes closes the form.
  const std::string boundary = "--" + type.substr(type.find('=') + 1);
  // A field without a type gets no Content-Type line, so its data follows the blank line directly,
  // with the accented letters unchanged.
  EXPECT_NE(body.find("Content-Disposition: form-data; name=\"message\"\r\n\r\nHallo \xC3\xA9\xC3\xA9n\r\n"),
            std::string::npos)
      << body;
  // The expected text again counts 9 bytes, so the zero byte and what follows it must have
  // arrived.
  EXPECT_NE(body.find("name=\"attachment\"; filename=\"scherm.png\"\r\nContent-Type: image/png\r\n\r\n" +
                      std::string("PNG\0bytes", 9)),
            std::string::npos);
  EXPECT_TRUE(body.ends_with(boundary + "--\r\n")) << body;
}

}  // namespace
}  // namespace tessaryn::common
