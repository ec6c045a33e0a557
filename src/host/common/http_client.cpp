/*
 * Builds HTTPS clients and carries their requests up to the point where the answer's head is in.
 * build_http_client readies curl and parses the extra authorities once; the client and its
 * transfers share them from then on. send checks the request's text, creates the curl handles,
 * lets configure and set_body fill in the options, and pumps the exchange until the final headers
 * have arrived. The transfer then moves into the HttpAnswer with its body still held back for a
 * reader. A failure on the way becomes one of the caller's own sentences.
 */
#include "common/http_client.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "common/host_sentences.h"
#include "common/http_transfer.h"

namespace tessaryn::common {

// Owns one reference to each certificate. Copying is deleted because two owners would free the
// same certificates twice.
struct HttpClient::Trust {
  std::vector<X509*> authorities;
  Trust() = default;
  Trust(const Trust&) = delete;
  Trust& operator=(const Trust&) = delete;
  ~Trust() {
    for (X509* cert : authorities) X509_free(cert);
  }
};

namespace {

// The outcome is decided once per process: after a failed first call, later calls return the same
// false without trying again.
bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // The extra authorities are added to OpenSSL's store, so the TLS backend must be OpenSSL.
    ready = info != nullptr && (info->features & CURL_VERSION_SSL) != 0 && info->ssl_version != nullptr &&
            std::string_view(info->ssl_version).starts_with("OpenSSL");
  });
  return ready;
}

// Appends to `out` rather than replacing it, and leaves it untouched on failure. An empty file
// counts as read and adds nothing.
bool read_file(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return false;
  out += text.str();
  return true;
}

// Every certificate of the PEM text; false when it holds none or a damaged one.
bool parse_authorities(const std::string& pem, std::vector<X509*>& out) {
  // The BIO reads the text in place, so `pem` must stay alive and unchanged until BIO_free.
  // Certificates read before a damaged one stay in `out`, whose owner frees them.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return false;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) out.push_back(cert);
  const unsigned long last = ERR_peek_last_error();
  // The loop ends with "no start line" at the end of the text; anything else is damage.
  const bool clean_end = last == 0 || (ERR_GET_LIB(last) == ERR_LIB_PEM && ERR_GET_REASON(last) == PEM_R_NO_START_LINE);
  ERR_clear_error();
  BIO_free(bio);
  return clean_end && !out.empty();
}

// curl calls this while it sets up a TLS context, after its own options are applied, so these
// authorities join the store already there. The store takes its own reference; Trust keeps and
// later frees its own.
CURLcode add_trust(CURL*, void* ssl_ctx, void* user) {
  const auto* trust = static_cast<const HttpClient::Trust*>(user);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  for (X509* cert : trust->authorities) {
    if (X509_STORE_add_cert(store, cert) != 1) {
      // Already present is fine; anything else leaves the handshake to fail on its own.
      ERR_clear_error();
    }
  }
  return CURLE_OK;
}

// Letters, digits and the listed marks only, at least one: "X-Id" passes, while "X Id", "X:Id" and
// an empty name do not.
bool is_token(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (std::isalnum(c) == 0 && std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The length 3 is given because the literal holds a zero byte, at which a plain conversion would
// stop. CR or LF in a value would begin a new header line, and a zero byte would cut the text
// short where it is passed as a C string.
bool is_header_value(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Runs before a handle exists, so a refused request costs no connection. A part's data is not
// checked: it travels with an explicit length and may hold any byte.
bool well_formed(const HttpRequest& r) {
  if (!is_token(r.method) || !is_header_value(r.url)) return false;
  for (const auto& h : r.headers) {
    if (!is_token(h.name) || !is_header_value(h.value)) return false;
  }
  for (const auto& p : r.form) {
    if (p.name.empty() || !is_header_value(p.name) || !is_header_value(p.filename) || !is_header_value(p.content_type)) {
      return false;
    }
  }
  return true;
}

// HEAD comes first and ignores both body and form. Otherwise a form takes precedence over `body`,
// and a GET without a form sends no body at all.
bool set_body(detail::Transfer& t, const HttpRequest& r) {
  CURL* e = t.easy;
  if (r.method == "HEAD") return curl_easy_setopt(e, CURLOPT_NOBODY, 1L) == CURLE_OK;
  if (!r.form.empty()) {
    // Stored in the transfer at once, so an early return below leaves it to TransferDeleter.
    t.mime = curl_mime_init(e);
    if (t.mime == nullptr) return false;
    for (const auto& p : r.form) {
      curl_mimepart* part = curl_mime_addpart(t.mime);
      if (part == nullptr || curl_mime_name(part, p.name.c_str()) != CURLE_OK ||
          curl_mime_data(part, p.data.data(), p.data.size()) != CURLE_OK) {
        return false;
      }
      if (!p.filename.empty() && curl_mime_filename(part, p.filename.c_str()) != CURLE_OK) return false;
      if (!p.content_type.empty() && curl_mime_type(part, p.content_type.c_str()) != CURLE_OK) return false;
    }
    if (curl_easy_setopt(e, CURLOPT_MIMEPOST, t.mime) != CURLE_OK) return false;
  } else if (r.method != "GET") {
    // curl reads the fields in place (its own copy would be freed unwiped); an empty body is sent from a
    // static empty text, since no fields at all would make curl read the body from standard input.
    static const char kNothing[] = "";
    // The body is still needed after this function returns, and the request belongs to the caller,
    // so the transfer keeps its own copy.
    t.sent = SecureBytes(r.body.span());
    const void* fields = t.sent.empty() ? static_cast<const void*>(kNothing) : static_cast<const void*>(t.sent.data());
    // The explicit size lets the body contain zero bytes; without it curl would measure the fields
    // as a C string.
    if (curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.sent.size())) != CURLE_OK ||
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, fields) != CURLE_OK) {
      return false;
    }
  }
  // The options above make curl act as for a POST; this changes only the method word. A PUT with
  // 10 bytes thus sends those 10 bytes under the name PUT.
  if (r.method != "GET" && r.method != "POST") {
    return curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r.method.c_str()) == CURLE_OK;
  }
  if (r.method == "GET" && !r.form.empty()) return false;  // a GET carries no form
  return true;
}

// curl copies the URL and other plain strings, but not the header list, the POST fields or the
// trust pointer. Those live in `t`, which must outlast the easy handle's use of them.
bool configure(detail::Transfer& t, const HttpRequest& r, const std::shared_ptr<const HttpClient::Trust>& trust) {
  CURL* e = t.easy;
  // The limit belongs to the easy handle and so covers the whole exchange, including the body read
  // after send has returned. Time the caller spends between the two counts as well.
  const auto timeout = r.total_timeout.value_or(kDefaultHttpTimeout);
  bool ok = curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count())) == CURLE_OK;
  if (!ok) return false;
  if (trust) {
    // curl gets only a raw pointer below; this shared reference keeps the authorities alive even
    // if the client is destroyed first.
    t.trust = trust;
    // A cached store would outlive this exchange with the extra authority in it.
    ok = curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &add_trust) == CURLE_OK &&
         curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, const_cast<HttpClient::Trust*>(trust.get())) == CURLE_OK;
    if (!ok) return false;
  }
  for (const auto& h : r.headers) {
    const std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;  // "name;" sends it empty
    // On failure the append returns null and leaves the old list intact. Going through `next`
    // keeps that list reachable for the deleter.
    curl_slist* next = curl_slist_append(t.header_list, line.c_str());
    if (next == nullptr) return false;
    t.header_list = next;
  }
  if (t.header_list != nullptr && curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.header_list) != CURLE_OK) return false;
  detail::install_callbacks(t);
  return set_body(t, r);
}

}  // namespace

HttpRequest HttpRequest::json_post(std::string url, SecureBytes json_body) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = std::move(json_body);
  return r;
}

// Only this function's own parameter is wiped. A caller that passes its text by copy still holds
// the original.
HttpRequest HttpRequest::json_post(std::string url, std::string json_body) {
  SecureBytes body(std::string_view{json_body});
  OPENSSL_cleanse(json_body.data(), json_body.size());
  return json_post(std::move(url), std::move(body));
}

// Without extra authorities the client holds a null Trust, and configure then leaves curl's
// default store as it is.
Result<HttpClient> build_http_client(const HttpSettings& settings) {
  const UserError failed = user_error(std::string(sentences::kSecureConnectionFailed));
  if (!curl_ready()) return failed;
  if (settings.extra_ca_pem.empty() && settings.extra_ca_file.empty()) return HttpClient(nullptr, settings.stop);
  std::string pem = settings.extra_ca_pem;
  if (!settings.extra_ca_file.empty()) {
    // Keeps the last line of the given text apart from the first line of the file, which would
    // otherwise run together when the text has no final newline.
    pem += '\n';
    if (!read_file(settings.extra_ca_file, pem)) return failed;
  }
  auto trust = std::make_shared<HttpClient::Trust>();
  if (!parse_authorities(pem, trust->authorities)) return failed;
  return HttpClient(std::move(trust), settings.stop);
}

Result<HttpAnswer> HttpClient::send(const HttpRequest& request, std::string_view no_answer) const {
  return send(request, NoAnswer{no_answer, no_answer, no_answer});
}

// Each early return destroys the transfer, whose deleter copes with handles that were never
// created or joined.
Result<HttpAnswer> HttpClient::send(const HttpRequest& request, const NoAnswer& no_answer) const {
  const UserError failed = user_error(std::string(no_answer.other));
  if (!well_formed(request)) return failed;
  detail::TransferPtr t(new detail::Transfer);
  t->easy = curl_easy_init();
  t->multi = curl_multi_init();
  t->stop = stop_;
  if (t->easy == nullptr || t->multi == nullptr || !configure(*t, request, trust_) ||
      curl_multi_add_handle(t->multi, t->easy) != CURLM_OK) {
    return failed;
  }
  detail::pump(*t, /*stop_at_headers=*/true);
  // The head decides, not `result`: an exchange may break after its headers came in. That answer
  // is still returned, and the body reader reports the error from the stored result.
  if (!t->headers_done) {
    if (t->result == CURLE_OPERATION_TIMEDOUT) return user_error(std::string(no_answer.timed_out));
    if (t->result == CURLE_COULDNT_CONNECT) return user_error(std::string(no_answer.not_connected));
    // A refused certificate, a name that does not resolve and a raised stop flag all end here.
    return failed;
  }
  return HttpAnswer(std::move(t));
}

}  // namespace tessaryn::common
