/*
 * Decides whether an offered update may be used, by ranking its version against the running one
 * and taking its installer address apart with libcurl's URL parser. Both checks stop at the first
 * rule that fails and answer with a fixed sentence for the user; nothing here sends a request.
 * ParsedUrl owns the parser handle and hands out copies of single parts, on which the address
 * check and the host lookup build.
 */
#include "updating/update_checks.h"

#include <curl/curl.h>

#include <memory>

#include "updating/semver.h"
#include "updating/update_sentences.h"

namespace tessaryn::updating {
namespace {

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

class ParsedUrl {
 public:
  static std::optional<ParsedUrl> parse(const std::string& text) {
    // With flags 0 the parser guesses no scheme, so text such as "example.org/file" gives nothing.
    std::unique_ptr<CURLU, UrlFree> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return std::nullopt;
    return ParsedUrl(std::move(url));
  }
  // Nothing when the part is absent.
  std::optional<std::string> part(CURLUPart which, unsigned int flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(url_.get(), which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
    // libcurl allocated the text, so it is copied first and then released with curl_free.
    std::string out(value);
    curl_free(value);
    return out;
  }

 private:
  explicit ParsedUrl(std::unique_ptr<CURLU, UrlFree> url) : url_(std::move(url)) {}
  std::unique_ptr<CURLU, UrlFree> url_;
};

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

}  // namespace

Result<void> check_offered_version(const std::string& current, const std::string& offered,
                                   const std::optional<std::string>& expected) {
  const auto running = parse_semantic_version(current);
  if (!running) return refusal(sentences::kCurrentVersionInvalid);
  const auto candidate = parse_semantic_version(offered);
  if (!candidate) return refusal(sentences::kOfferedVersionInvalid);
  // With 1.4.0 running, 1.5.0 passes; 1.5.0-beta.1 is refused although it ranks higher, and
  // 1.4.0+7 because build metadata leaves it equal.
  if (candidate->is_pre_release() || compare_versions(*candidate, *running) <= 0) {
    return refusal(sentences::kOnlyNewerStable);
  }
  // Compares text, not precedence: 1.5.0+2 is refused when the user confirmed 1.5.0+1.
  if (expected && offered != *expected) return refusal(sentences::kUpdateChanged);
  return {};
}

// Only the host from the address is lowered before the comparison, so update_host must already be
// lower case, as host_of returns it.
Result<std::string> check_download_url(const std::string& address, const std::string& version,
                                       const std::string& update_host) {
  const auto url = ParsedUrl::parse(address);
  if (!url) return refusal(sentences::kAddressInvalid);
  const UserError untrusted = refusal(sentences::kAddressUntrusted);
  // An empty query ("?") or fragment ("#") counts as one: the parser would drop it silently.
  if (address.find_first_of("?#") != std::string::npos) return untrusted;
  const auto scheme = url->part(CURLUPART_SCHEME);
  const auto host = url->part(CURLUPART_HOST);
  // CURLU_DEFAULT_PORT fills in the scheme's port when none is written, so an https address
  // without a port reads as "443" here.
  const auto port = url->part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const auto path = url->part(CURLUPART_PATH);
  if (!scheme || lower(*scheme) != "https" || !host || lower(*host) != update_host || !port || *port != "443") {
    return untrusted;
  }
  if (url->part(CURLUPART_USER) || url->part(CURLUPART_PASSWORD) || url->part(CURLUPART_OPTIONS) ||
      url->part(CURLUPART_QUERY) || url->part(CURLUPART_FRAGMENT)) {
    return untrusted;
  }
  // The exact match ties the file to the offer: with version 1.5.0, a path naming 1.4.9 is
  // refused.
  if (!path || *path != "/downloads/Tessaryn-" + version + "-windows-x64-setup.exe") return untrusted;
  return address;
}

std::optional<std::string> host_of(const std::string& address) {
  const auto url = ParsedUrl::parse(address);
  if (!url) return std::nullopt;
  auto host = url->part(CURLUPART_HOST);
  if (!host) return std::nullopt;
  return lower(*host);
}

}  // namespace tessaryn::updating
