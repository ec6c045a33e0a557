/*
 * Runs one exchange on its own curl multi handle, with all progress kept in the Transfer. While
 * pump drives curl, on_header collects the final answer's head, and on_body pauses the flow until
 * a reader sets `reading`, then passes frames to the sink or the capped body. pump is called twice
 * for a usual answer: first up to the head, later to the end. Once `finished` is set it does
 * nothing more, and `result` tells how the exchange ended.
 */
#include "common/http_transfer.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace tessaryn::common {
namespace detail {
namespace {

// Returns a view into the same buffer. Line ends are cut only at the back, so " 12 \r\n" becomes
// "12".
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// curl calls this once per complete header line. Returning `n` means the line was taken; another
// count would end the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {  // a new answer begins (after a 1xx one)
    t.headers.clear();
    t.headers_done = false;
    return n;
  }
  if (t.headers_done) return n;  // trailers of a chunked body: not data, skipped
  // The blank line closes a head. After a 100 it leaves headers_done false, so pump goes on; the
  // next status line clears what was collected, and the blank line after a 200 completes the head.
  if (trim(line).empty()) {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      t.status = code;
      t.headers_done = true;
    }
    return n;
  }
  if ((line.front() == ' ' || line.front() == '\t') && !t.headers.empty()) {  // folded continuation
    t.headers.back().value += ' ';
    t.headers.back().value += trim(line);
    return n;
  }
  // Splits at the first colon only: "X-Time: 10:30" gives "X-Time" and "10:30". A line without a
  // colon is dropped.
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return n;
  t.headers.push_back({std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1)))});
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (!t.reading) {  // curl keeps the frame and hands it over again once resumed
    t.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  // With a sink the cap is not consulted; the sink alone decides when to stop.
  if (t.sink) {
    if (!t.sink(std::string_view(data, n))) {
      t.too_large = true;
      return 0;
    }
    return n;
  }
  // The body never exceeds the cap, so the subtraction cannot wrap, whereas adding the sizes
  // could. With a cap of 10 and 7 bytes held, a frame of 3 fits and one of 4 is refused whole.
  if (n > t.cap - t.body.size()) {
    t.too_large = true;
    return 0;  // ends the exchange: nothing more is read
  }
  t.body.append(data, n);
  return n;
}

}  // namespace

// curl keeps the address of `t`, so the Transfer must not move. Moving a TransferPtr is fine: it
// hands over the pointer only.
void install_callbacks(Transfer& t) {
  curl_easy_setopt(t.easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(t.easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(t.easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(t.easy, CURLOPT_WRITEDATA, &t);
}

void pump(Transfer& t, bool stop_at_headers) {
  while (!t.finished && !(stop_at_headers && t.headers_done)) {
    // Checked before each turn. The poll below waits at most 250 ms, which bounds how long a
    // raised flag goes unseen.
    if (t.stop && t.stop->load()) {
      t.finished = true;
      t.result = CURLE_ABORTED_BY_CALLBACK;
      return;
    }
    int running = 0;
    if (curl_multi_perform(t.multi, &running) != CURLM_OK) {
      t.finished = true;
      t.result = CURLE_RECV_ERROR;
      return;
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(t.multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        t.finished = true;
        t.result = msg->data.result;
      }
    }
    // Looked at again before the poll, which could otherwise wait for traffic although the goal is
    // reached.
    if (t.finished || (stop_at_headers && t.headers_done)) return;
    if (curl_multi_poll(t.multi, nullptr, 0, 250, nullptr) != CURLM_OK) {
      t.finished = true;
      t.result = CURLE_RECV_ERROR;
      return;
    }
  }
}

// The order matters: the easy handle leaves the multi handle and is cleaned up before the form and
// header list it refers to are freed. The sent body and the trust go last, with the Transfer
// itself.
void TransferDeleter::operator()(Transfer* t) const {
  if (t == nullptr) return;
  if (t->multi != nullptr && t->easy != nullptr) curl_multi_remove_handle(t->multi, t->easy);
  if (t->easy != nullptr) curl_easy_cleanup(t->easy);
  if (t->multi != nullptr) curl_multi_cleanup(t->multi);
  curl_mime_free(t->mime);
  curl_slist_free_all(t->header_list);
  delete t;
}

}  // namespace detail

HttpAnswer::HttpAnswer(detail::TransferPtr transfer) : transfer_(std::move(transfer)) {}
HttpAnswer::HttpAnswer(HttpAnswer&&) noexcept = default;
HttpAnswer& HttpAnswer::operator=(HttpAnswer&&) noexcept = default;
HttpAnswer::~HttpAnswer() = default;

long HttpAnswer::status() const { return transfer_ ? transfer_->status : 0; }

// A moved-from answer has no transfer; the static empty list gives the returned reference
// something to point to.
const std::vector<HttpHeader>& HttpAnswer::headers() const {
  static const std::vector<HttpHeader> none;
  return transfer_ ? transfer_->headers : none;
}

std::optional<std::string> HttpAnswer::header(std::string_view name) const {
  const auto same = [&](const HttpHeader& h) {
    // Both ends are passed, so lengths must match too: "Age" does not match "Agent".
    return std::equal(h.name.begin(), h.name.end(), name.begin(), name.end(), [](char a, char b) {
      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
  };
  for (const auto& h : headers()) {
    if (same(h)) return h.value;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HttpAnswer::declared_length() const {
  if (!transfer_) return std::nullopt;
  curl_off_t length = -1;
  // curl reports -1 when no exact length is declared (chunked, or none at all).
  if (curl_easy_getinfo(transfer_->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(length);
}

}  // namespace tessaryn::common
