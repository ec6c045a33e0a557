// The body readers: the capped one never holds more than the cap and tells a too large answer from a broken
// one; the piece reader hands each frame on as it arrives.
#include "common/host_sentences.h"
#include "common/http_client.h"
#include "common/http_transfer.h"

namespace tessaryn::common {

namespace {

// Lets the held-back body flow and drives the exchange to its end.
void read_body(detail::Transfer& t) {
  t.reading = true;
  if (t.paused) {
    t.paused = false;
    // Resuming hands over the held frame at once; it may already pass the cap.
    const CURLcode resumed = curl_easy_pause(t.easy, CURLPAUSE_CONT);
    if (resumed != CURLE_OK && !t.finished) {
      t.finished = true;
      t.result = resumed;
    }
  }
  detail::pump(t, /*stop_at_headers=*/false);
}

}  // namespace

Result<std::string> read_capped_response(HttpAnswer&& answer, std::size_t cap) {
  const auto declared = answer.declared_length();
  detail::TransferPtr t = std::move(answer.transfer_);  // consumed: whatever happens, the exchange ends here
  if (!t) return user_error(std::string(sentences::kResponseIncomplete));
  if (declared && *declared > cap) return user_error(std::string(sentences::kResponseTooLarge));
  if (declared) t->body.reserve(static_cast<std::size_t>(*declared));
  t->cap = cap;
  read_body(*t);
  if (t->too_large) return user_error(std::string(sentences::kResponseTooLarge));
  if (t->result != CURLE_OK) return user_error(std::string(sentences::kResponseIncomplete));
  return std::move(t->body);
}

Result<void> read_response_pieces(HttpAnswer&& answer, const std::function<bool(std::string_view)>& on_piece) {
  detail::TransferPtr t = std::move(answer.transfer_);
  if (!t) return user_error(std::string(sentences::kResponseIncomplete));
  t->sink = on_piece;
  read_body(*t);
  if (t->too_large) return user_error(std::string(sentences::kResponseTooLarge));
  if (t->result != CURLE_OK) return user_error(std::string(sentences::kResponseIncomplete));
  return {};
}

}  // namespace tessaryn::common
