/*
 * Sends one operation to the sync service as a JSON POST over HTTPS and returns the parsed answer,
 * or a sentence to show when something fails. The body joins the installation's identity and
 * secret, a description of the device and the caller's own fields; its address is built from the
 * configured base and must stay on the allowed host. The identity is read in an inner block that
 * ends before the exchange, and the copies of the secret made for the body are wiped as their
 * scopes end. The parent session is checked again once the answer has been read, before any of it
 * is returned.
 */
#include "device_sync/sync_service.h"

#include <curl/curl.h>
#include <openssl/crypto.h>

#include <memory>
#include <optional>

#include "app_config/app_context.h"
#include "device_sync/sentences.h"
#include "platform/system_info.h"
#include "vault/session_guards.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// "major.minor.build" from the kernel release ("6.1.0-18-amd64" gives "6.1.0"); nothing when it has no
// three leading numbers.
std::optional<std::string> os_version() {
  // Each pass takes one run of digits, and the first two must be followed by a dot. "6.1" gives
  // nothing because no dot follows the 1, while whatever comes after the third number is ignored.
  const auto kernel = platform::kernel_release();
  if (!kernel) return std::nullopt;
  std::string_view release(*kernel);
  std::string out;
  for (int part = 0; part < 3; ++part) {
    std::size_t n = 0;
    while (n < release.size() && release[n] >= '0' && release[n] <= '9') ++n;
    if (n == 0) return std::nullopt;
    // Decimal without leading zeros, as a number would be written.
    std::string_view digits = release.substr(0, n);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    if (part) out += '.';
    out += digits;
    release.remove_prefix(n);
    if (part < 2) {
      if (release.empty() || release.front() != '.') return std::nullopt;
      release.remove_prefix(1);
    }
  }
  return out;
}

struct CurlUrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The sync address, or the sentence of an unusable or foreign base.
Result<std::string> sync_address(const SyncService& service) {
  std::unique_ptr<CURLU, CurlUrlFree> url(curl_url());
  // The second call resolves "devices" as a relative reference against the base, so the trailing
  // slash matters: a base path of "/api/" gives "/api/devices", but "/api" gives "/devices".
  if (!url || curl_url_set(url.get(), CURLUPART_URL, service.base.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, "devices", 0) != CURLUE_OK)
    return refusal(sentences::kAddressInvalid);
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* text = nullptr;
    // The returned text is allocated by libcurl and must be released with curl_free, hence the
    // copy into a string first.
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
    std::string out(text);
    curl_free(text);
    return out;
  };
  const auto scheme = part(CURLUPART_SCHEME);
  const auto host = part(CURLUPART_HOST);
  const auto full = part(CURLUPART_URL);
  if (!full) return refusal(sentences::kAddressInvalid);
  // Checks the parts of the resolved address, not the configured text. A missing scheme compares
  // unequal to "https" and is refused as well.
  if (scheme != "https" || !host || *host != service.allowed_host) return refusal(sentences::kAddressNotAllowed);
  return *full;
}

// Every character at least U+0020 and none in U+007F..U+009F; the text is valid UTF-8 (it came from JSON).
bool usable_message(const std::string& text) {
  if (text.size() > kMaxRefusalMessageBytes) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return false;
    // U+0080..U+009F are written C2 80..C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return false;
    }
  }
  return true;
}

// The body holds the installation's secret; wiped however the exchange ends.
struct WipedText {
  std::string text;
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() {
    // A plain memset before the memory is freed could be optimized away; OPENSSL_cleanse is not.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
  }
};

}  // namespace

json device_description(std::string_view group_id) {
  const auto version = os_version();
  return json{{"deviceId", group_id},
              {"osName", "Windows"},
              {"osVersion", version ? *version : std::string("unknown")},
              {"architecture", "x86_64"}};
}

// Shows the service's own message if it is usable, else the general sentence. An "error" of
// "conflict" puts the prefix in front of either, so {"error":"conflict"} without a message gives
// the prefix followed by the general sentence.
std::string refusal_sentence(const json& body) {
  std::string message(sentences::kUnavailable);
  if (body.is_object()) {
    if (const auto it = body.find("message"); it != body.end() && it->is_string() &&
                                             usable_message(it->get_ref<const std::string&>()))
      message = it->get<std::string>();
  }
  const bool conflict = body.is_object() && body.contains("error") && body["error"].is_string() &&
                        body["error"].get_ref<const std::string&>() == "conflict";
  return conflict ? std::string(sentences::kConflictPrefix) + message : message;
}

Result<json> sync_service_request(vault::DesktopState& state, std::string_view token, const SyncService& service,
                                  std::string_view operation, const json& fields) {
  common::HttpRequest request;
  {
    auto identity = vault::sync_identity(state, token);
    if (!identity) return identity.error();
    WipedText secret;
    json body;
    // The secret's copy inside the JSON value is wiped on every way out of this block.
    struct WipeMember {
      json& b;
      ~WipeMember() {
        // The wiper is declared after body and therefore destroyed before it, so the JSON value
        // still exists when this runs.
        if (auto it = b.find("groupSecret"); it != b.end() && it->is_string()) {
          auto& inner = it->get_ref<std::string&>();
          OPENSSL_cleanse(inner.data(), inner.size());
        }
      }
    } wipe_member{body};
    try {
      secret.text = std::string(identity->group_secret.view());
      body = json{{"groupId", identity->group_id}, {"groupSecret", secret.text}, {"accountId", identity->account_id}};
    } catch (const json::exception&) {
      return refusal(sentences::kRequestInvalid);
    }
    body["operation"] = operation;
    body["appVersion"] = app_config::kVersion;
    // Tested before the next line, where get_ref would throw on a value that is not a string.
    if (!body["groupId"].is_string()) return refusal(sentences::kNoDeviceContext);
    body["deviceInfo"] = device_description(body["groupId"].get_ref<const std::string&>());
    if (!fields.is_object()) return refusal(sentences::kFieldsInvalid);
    // Added last, so a caller's field replaces a value of the same name set above.
    for (const auto& item : fields.items()) body[item.key()] = item.value();
    auto address = sync_address(service);
    if (!address) return address.error();
    std::string text;
    try {
      // dump throws when a string is not valid UTF-8; the catch turns that into a refusal.
      text = body.dump();
    } catch (const json::exception&) {
      return refusal(sentences::kRequestInvalid);
    }
    request = common::HttpRequest::json_post(std::move(*address), std::move(text));
  }
  // The serialized body contains the secret too and has to live until the request is sent, so it
  // is wiped when the function returns, on errors as well.
  struct WipeBody {
    common::HttpRequest& r;
    ~WipeBody() {
      if (!r.body.empty()) OPENSSL_cleanse(r.body.data(), r.body.size());
    }
  } wipe{request};

  auto client = common::build_http_client(service.http);
  if (!client) return client.error();
  auto answer = client->send(request, sentences::kOffline);
  if (!answer) return answer.error();
  const long status = answer->status();
  auto text = common::read_capped_response(std::move(answer).value(), kMaxSyncAnswerBytes);
  if (!text) return text.error();
  // The session may have ended while the exchange ran; the answer is then dropped.
  if (auto after = vault::check_parent_session(state, token); !after) return after.error();
  // Parsed before the status is looked at, so an error page that is not JSON gives the
  // invalid-answer sentence whatever its status.
  json value = json::parse(*text, nullptr, false);
  if (value.is_discarded()) return refusal(sentences::kAnswerInvalid);
  if (status >= 200 && status <= 299) return value;
  return user_error(refusal_sentence(value));
}

}  // namespace tessaryn::device_sync
