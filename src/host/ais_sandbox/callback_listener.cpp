/*
 * Receives the browser's redirect after the consent and turns it into a code or a refusal
 * sentence. The waiting loop accepts one connection at a time and hands it to
 * serve_sandbox_callback, which reads the request line, answers, and reports an outcome; a code or
 * a refusal ends the wait, while other requests let it go on. A matching redirect is answered with
 * a second redirect to /result, which the same listener must still serve.
 * serve_sandbox_result_page therefore comes last: it takes over the listener and closes it.
 */
#include "ais_sandbox/callback_listener.h"

#include <curl/curl.h>

#include <algorithm>

#include "ais_sandbox/sandbox_sentences.h"
#include "ais_sandbox/sandbox_text.h"

namespace tessaryn::ais_sandbox {

namespace {

// Sending the browser on to /result replaces the address that carries the code and state. The
// no-store and no-referrer headers keep that address out of the cache and out of later Referer
// headers.
constexpr std::string_view kSeeOther =
    "HTTP/1.1 303 See Other\r\nLocation: /result\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kResultBody = "Tessaryn sandbox: ga terug naar de Windows-app voor de uitkomst.";

std::string result_page() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(kResultBody.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kResultBody);
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// A request line holds only a path and query, so a base address is put in front to let libcurl
// parse it; nothing connects to that base. "/callback?state=a&code=b" gives "state=a&code=b",
// still percent-encoded because no decode flag is passed.
std::optional<std::string> query_of(const std::string& target) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  const std::string full = "http://127.0.0.1:18848" + target;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* query = nullptr;
  const auto rc = curl_url_get(url.get(), CURLUPART_QUERY, &query, 0);
  // No query is an empty string rather than a failure; read_callback then counts no state and
  // rejects the request itself.
  if (rc == CURLUE_NO_QUERY) return std::string();
  if (rc != CURLUE_OK || !query) return std::nullopt;
  std::string out(query);
  curl_free(query);
  return out;
}

// Only once the state matched does the code decide between a code and a refusal.
std::optional<CallbackOutcome> read_callback(const std::string& target, std::string_view expected_state) {
  const auto query = query_of(target);
  if (!query) return std::nullopt;
  const auto pairs = form_pairs(*query);
  const std::string* state = nullptr;
  const std::string* code = nullptr;
  int states = 0;
  int codes = 0;
  // Names are counted so that a repeated state or code is noticed instead of the last one winning.
  // The pointers refer into `pairs`, which must stay unchanged until the return.
  for (const auto& [name, value] : pairs) {
    if (name == "state") ++states, state = &value;
    if (name == "code") ++codes, code = &value;
  }
  // The count is tested first, so `state` is not null when it is dereferenced. An empty result
  // means the request does not belong to this consent, and the wait continues.
  if (states != 1 || *state != expected_state) return std::nullopt;
  // With the right state, a missing, repeated, empty, oversized or control-character code counts
  // as a refusal and does end the wait.
  if (codes != 1 || code->empty() || code->size() > kMaxCodeBytes || !free_of_controls(*code)) {
    return CallbackRefused{sentences::kConsentRefused};
  }
  return CallbackCode{*code};
}

}  // namespace

Result<CallbackListener> bind_callback_listener(std::uint16_t port) {
  auto bound = platform::LoopbackListener::bind(port);
  if (auto* fault = std::get_if<platform::ListenFault>(&bound)) {
    return user_error(*fault == platform::ListenFault::port_taken ? sentences::kPortTaken : sentences::kPortNonBlocking);
  }
  return std::move(std::get<platform::LoopbackListener>(bound));
}

CallbackOutcome serve_sandbox_callback(platform::LoopbackConnection connection, std::string_view expected_state) {
  // Closed on every way out with `connection`.
  connection.set_timeouts(std::chrono::seconds(2));
  const auto line = connection.read_line(kMaxRequestLineBytes);
  if (!line) return CallbackOther{};
  const auto words = split_white_space(*line);
  if (!words) return CallbackOther{};
  const bool valid = words->size() == 3 && (*words)[0] == "GET" && ((*words)[2] == "HTTP/1.1" || (*words)[2] == "HTTP/1.0");
  // A callback that read_callback rejects falls through to the 400 below, the same answer as for
  // an unknown path.
  if (valid && (*words)[1].starts_with("/callback?")) {
    if (auto outcome = read_callback(std::string((*words)[1]), expected_state)) {
      connection.send_all(kSeeOther);
      return *outcome;
    }
  }
  if (line->size() > 16 && line->starts_with("GET /result HTTP/")) connection.send_all(result_page());
  else connection.send_all(kBadRequest);
  return CallbackOther{};
}

Result<std::string> await_sandbox_callback(const CallbackListener& listener, std::string_view expected_state,
                                           const std::atomic<bool>& cancel, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline || cancel.load()) return user_error(sentences::kStoppedOrExpired);
    // The cancel flag is looked at every 100 ms at the latest.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    auto accepted = listener.accept(std::min(left, std::chrono::milliseconds(100)));
    if (std::holds_alternative<platform::LoopbackListener::Broken>(accepted)) return user_error(sentences::kListenerBroken);
    auto* connection = std::get_if<platform::LoopbackConnection>(&accepted);
    // Nothing arrived within this slice of at most 100 ms; go round to test the deadline and the
    // cancel flag again.
    if (!connection) continue;
    auto outcome = serve_sandbox_callback(std::move(*connection), expected_state);
    // CallbackOther matches neither test, so the loop accepts the next connection.
    if (auto* code = std::get_if<CallbackCode>(&outcome)) return std::move(code->code);
    if (auto* refused = std::get_if<CallbackRefused>(&outcome)) return user_error(refused->sentence);
  }
}

void serve_sandbox_result_page(CallbackListener listener, std::chrono::milliseconds window) {
  const auto deadline = std::chrono::steady_clock::now() + window;
  for (auto now = std::chrono::steady_clock::now(); now < deadline; now = std::chrono::steady_clock::now()) {
    auto accepted = listener.accept(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now));
    if (auto* connection = std::get_if<platform::LoopbackConnection>(&accepted)) {
      // The outcome is ignored, since the consent has already been decided. Whatever this one
      // connection asked for, it uses up the window.
      serve_sandbox_callback(std::move(*connection), "");
      break;
    }
    if (std::holds_alternative<platform::LoopbackListener::Broken>(accepted)) break;
  }
  listener.close();
}

}  // namespace tessaryn::ais_sandbox
