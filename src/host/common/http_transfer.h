#pragma once
// One HTTPS exchange in progress, shared by the client (which starts it and waits for the headers) and the
// capped reader (which takes the body). Internal to the HTTP helpers.
#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/http_client.h"

namespace tessaryn::common::detail {

struct Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;  // one per exchange: the easy handle is driven step by step, nothing is shared
  curl_slist* header_list = nullptr;
  curl_mime* mime = nullptr;
  SecureBytes sent;  // the request body curl sends, read in place and wiped when the exchange ends
  std::shared_ptr<const HttpClient::Trust> trust;  // kept while the handshake may still use it

  // The final answer's head; a 1xx answer before it is forgotten.
  long status = 0;
  std::vector<HttpHeader> headers;
  bool headers_done = false;

  // The body: held back (paused) until the reader asks for it, then taken frame by frame within the cap.
  bool reading = false;
  bool paused = false;
  std::size_t cap = 0;
  std::string body;
  bool too_large = false;
  // When set, each frame goes here instead of into `body`; false ends the exchange as too large.
  std::function<bool(std::string_view)> sink;

  std::shared_ptr<const std::atomic<bool>> stop;  // the program is ending: stop at the next turn

  bool finished = false;
  CURLcode result = CURLE_OK;
};

// Installs the head and body callbacks on `t.easy`.
void install_callbacks(Transfer& t);

// Drives the exchange until it finishes or `stop_at_headers` is set and the head has arrived.
void pump(Transfer& t, bool stop_at_headers);

}  // namespace tessaryn::common::detail
