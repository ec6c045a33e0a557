#pragma once
// The one way to talk HTTPS to the maker's services: a client per operation, verified TLS, no redirects, a
// total time-out, and an answer whose body is only read through `read_capped_response`.
#include <atomic>
#include <chrono>
#include <functional>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::common {

// Given by the caller, never read from the environment. The extra authority is trusted beside the system's
// store; the loopback test services present certificates from such an authority.
struct HttpSettings {
  std::string extra_ca_pem{};   // PEM text of one or more certificates, or empty
  std::string extra_ca_file{};  // path of a PEM file, or empty
  // Set when the program ends: an exchange in progress stops within a quarter of a second, as if it had
  // not been answered (or, while its body is read, as an incomplete answer).
  std::shared_ptr<const std::atomic<bool>> stop{};
};

inline constexpr std::chrono::milliseconds kDefaultHttpTimeout{25'000};

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

// One part of a multipart/form-data upload. A part with a file name is sent as a file.
struct FormPart {
  std::string name{};
  std::string data{};
  std::string filename{};      // empty: a plain field
  std::string content_type{};  // empty: the default of its kind
};

// A body may carry a secret (an identity, a code): it is held in wiped bytes, and the exchange keeps its
// own wiped copy for as long as the transfer lives, so nothing of it stays behind in memory.
struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;  // sent as given; nothing is added here (set Content-Type yourself)
  SecureBytes body;                 // sent as is when `form` is empty and the method is not GET or HEAD
  std::vector<FormPart> form;       // not empty: the body is this multipart form
  std::optional<std::chrono::milliseconds> total_timeout;  // replaces the 25 seconds for this request

  static HttpRequest json_post(std::string url, SecureBytes json_body);
  // The text is copied into the body and then wiped.
  static HttpRequest json_post(std::string url, std::string json_body);
};

namespace detail {
struct Transfer;
struct TransferDeleter {
  void operator()(Transfer* t) const;
};
using TransferPtr = std::unique_ptr<Transfer, TransferDeleter>;
}  // namespace detail

// The status and headers of an answer whose body has not been read yet. It owns the transfer: dropping it
// drops the rest of the answer.
class HttpAnswer {
 public:
  explicit HttpAnswer(detail::TransferPtr transfer);
  HttpAnswer(HttpAnswer&&) noexcept;
  HttpAnswer& operator=(HttpAnswer&&) noexcept;
  ~HttpAnswer();

  long status() const;
  const std::vector<HttpHeader>& headers() const;  // of the final answer, in the order received
  std::optional<std::string> header(std::string_view name) const;  // first match, name without case
  std::optional<std::uint64_t> declared_length() const;           // the exact length the answer declares

 private:
  friend Result<std::string> read_capped_response(HttpAnswer&& answer, std::size_t cap);
  friend Result<void> read_response_pieces(HttpAnswer&& answer, const std::function<bool(std::string_view)>& on_piece);
  detail::TransferPtr transfer_;
};

class HttpClient {
 public:
  // Sends the request and waits for the answer's status and headers. When nothing answers (no connection, a
  // refused certificate, the time-out, a request that cannot be sent) the result is `no_answer`: the
  // caller's own sentence for that case.
  Result<HttpAnswer> send(const HttpRequest& request, std::string_view no_answer) const;

  // The same, for callers that tell the ways of going unanswered apart: the time-out, a server that
  // could not be connected to (refused or unreachable address), and everything else.
  struct NoAnswer {
    std::string_view timed_out;
    std::string_view not_connected;
    std::string_view other;
  };
  Result<HttpAnswer> send(const HttpRequest& request, const NoAnswer& no_answer) const;

  struct Trust;  // the parsed extra authorities

 private:
  friend Result<HttpClient> build_http_client(const HttpSettings& settings);
  HttpClient(std::shared_ptr<const Trust> trust, std::shared_ptr<const std::atomic<bool>> stop)
      : trust_(std::move(trust)), stop_(std::move(stop)) {}
  std::shared_ptr<const Trust> trust_;
  std::shared_ptr<const std::atomic<bool>> stop_;
};

// Fails with "De beveiligde verbinding kon niet worden gestart." and sends nothing.
Result<HttpClient> build_http_client(const HttpSettings& settings = {});

// The complete body, at most `cap` bytes; the caller judges the status itself. A declared length above the
// cap fails before anything is read, as does the first frame that would pass it; a broken transfer or a
// time-out while reading is "De serverreactie is onvolledig.". Consumes the answer.
Result<std::string> read_capped_response(HttpAnswer&& answer, std::size_t cap);

// The body frame by frame, for answers too large to wait for whole: `on_piece` gets each frame as it
// arrives and answers false to stop (then "De serverreactie is te groot." as from the capped reader); a
// broken transfer or a time-out is "De serverreactie is onvolledig.". Consumes the answer.
Result<void> read_response_pieces(HttpAnswer&& answer, const std::function<bool(std::string_view)>& on_piece);

}  // namespace tessaryn::common
