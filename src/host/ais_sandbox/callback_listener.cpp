#include "ais_sandbox/callback_listener.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "ais_sandbox/sandbox_sentences.h"
#include "ais_sandbox/sandbox_text.h"

namespace tessaryn::ais_sandbox {

namespace {

constexpr std::string_view kSeeOther =
    "HTTP/1.1 303 See Other\r\nLocation: /result\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
    "Content-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBadRequest = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kResultBody = "Tessaryn sandbox: ga terug naar de Windows-app voor de uitkomst.";

std::string result_page() {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nContent-Length: " +
         std::to_string(kResultBody.size()) + "\r\nConnection: close\r\n\r\n" + std::string(kResultBody);
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a browser that went away changes nothing
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Up to and including the first LF, at most 8,192 bytes; nothing on a read failure.
std::optional<std::string> read_request_line(int fd) {
  std::string line;
  char buffer[1024];
  while (line.size() < kMaxRequestLineBytes) {
    const std::size_t room = std::min(sizeof buffer, kMaxRequestLineBytes - line.size());
    const ssize_t n = ::recv(fd, buffer, room, MSG_PEEK);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    const std::string_view seen(buffer, static_cast<std::size_t>(n));
    const auto lf = seen.find('\n');
    const std::size_t take = lf == std::string_view::npos ? seen.size() : lf + 1;
    // Consume only what belongs to the line; the rest of the request is never read.
    const ssize_t got = ::recv(fd, buffer, take, 0);
    if (got < 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(got));
    if (lf != std::string_view::npos) break;
  }
  return line;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::optional<std::string> query_of(const std::string& target) {
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  const std::string full = "http://127.0.0.1:18848" + target;
  if (!url || curl_url_set(url.get(), CURLUPART_URL, full.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* query = nullptr;
  const auto rc = curl_url_get(url.get(), CURLUPART_QUERY, &query, 0);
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
  for (const auto& [name, value] : pairs) {
    if (name == "state") ++states, state = &value;
    if (name == "code") ++codes, code = &value;
  }
  if (states != 1 || *state != expected_state) return std::nullopt;
  if (codes != 1 || code->empty() || code->size() > kMaxCodeBytes || !free_of_controls(*code)) {
    return CallbackRefused{sentences::kConsentRefused};
  }
  return CallbackCode{*code};
}

}  // namespace

CallbackListener& CallbackListener::operator=(CallbackListener&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void CallbackListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<CallbackListener> bind_callback_listener(std::uint16_t port) {
  CallbackListener listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.fd() < 0) return user_error(sentences::kPortTaken);
  const int one = 1;
  // Lets a new run bind while connections of the last one linger; a port another program listens on
  // stays refused.
  setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener.fd(), 16) != 0) {
    return user_error(sentences::kPortTaken);
  }
  const int flags = fcntl(listener.fd(), F_GETFL, 0);
  if (flags < 0 || fcntl(listener.fd(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return user_error(sentences::kPortNonBlocking);
  }
  return listener;
}

CallbackOutcome serve_sandbox_callback(int connection, std::string_view expected_state) {
  CallbackListener closer(connection);  // closes the connection on every way out
  const int flags = fcntl(connection, F_GETFL, 0);
  if (flags >= 0) fcntl(connection, F_SETFL, flags & ~O_NONBLOCK);
  timeval limit{2, 0};
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);

  const auto line = read_request_line(connection);
  if (!line) return CallbackOther{};
  const auto words = split_white_space(*line);
  if (!words) return CallbackOther{};
  const bool valid = words->size() == 3 && (*words)[0] == "GET" && ((*words)[2] == "HTTP/1.1" || (*words)[2] == "HTTP/1.0");
  if (valid && (*words)[1].starts_with("/callback?")) {
    if (auto outcome = read_callback(std::string((*words)[1]), expected_state)) {
      write_all(connection, kSeeOther);
      return *outcome;
    }
  }
  if (line->size() > 16 && line->starts_with("GET /result HTTP/")) write_all(connection, result_page());
  else write_all(connection, kBadRequest);
  return CallbackOther{};
}

Result<std::string> await_sandbox_callback(const CallbackListener& listener, std::string_view expected_state,
                                           const std::atomic<bool>& cancel, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (true) {
    if (std::chrono::steady_clock::now() >= deadline || cancel.load()) return user_error(sentences::kStoppedOrExpired);
    const int connection = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      return user_error(sentences::kListenerBroken);
    }
    auto outcome = serve_sandbox_callback(connection, expected_state);
    if (auto* code = std::get_if<CallbackCode>(&outcome)) return std::move(code->code);
    if (auto* refused = std::get_if<CallbackRefused>(&outcome)) return user_error(refused->sentence);
  }
}

void serve_sandbox_result_page(CallbackListener listener, std::chrono::milliseconds window) {
  const auto deadline = std::chrono::steady_clock::now() + window;
  while (std::chrono::steady_clock::now() < deadline) {
    const int connection = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      serve_sandbox_callback(connection, "");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  listener.close();
}

}  // namespace tessaryn::ais_sandbox
