// The feed request: the release manifest from the update service, read within its limits and checked.
#include "common/host_sentences.h"
#include "updating/update_checks.h"
#include "updating/update_sentences.h"
#include "updating/update_service.h"

namespace tessaryn::updating {

UpdateEndpoints endpoints_from_config(const app_config::UpdaterConfig& updater) {
  UpdateEndpoints e;
  e.feed_address = updater.feed_address("x86_64");
  // host_of lowers the host, which check_download_url relies on when it compares installer
  // addresses with this value.
  e.update_host = host_of(e.feed_address).value_or("");
  return e;
}

Result<std::optional<FoundUpdate>> fetch_update(const UpdateServices& s) {
  auto refusal = [](std::string_view sentence) { return user_error(std::string(sentence)); };
  auto client = common::build_http_client(s.http);
  if (!client) return client.error();

  common::HttpRequest request;
  request.url = s.endpoints.feed_address;
  request.headers.push_back({"Accept", "application/json"});
  request.total_timeout = kFeedTimeout;
  auto answer = client->send(request, sentences::kFeedNoAnswer);
  if (!answer) return answer.error();
  // 204 is the service's way of saying that there is no update, so it must be handled before the
  // general 2xx range, whose answers need a JSON body.
  if (answer->status() == 204) return std::optional<FoundUpdate>();
  if (answer->status() < 200 || answer->status() > 299) return refusal(sentences::kFeedUnavailable);

  // The answer is moved away here, so its status has to be judged before this line.
  auto body = common::read_capped_response(std::move(answer).value(), kMaxFeedBytes);
  if (!body) return body.error();
  return read_update_feed(*body, s.current_version, s.public_key, s.endpoints.update_host);
}

Result<std::optional<FoundUpdate>> read_update_feed(std::string_view body, const std::string& current_version,
                                                    const std::string& public_key, const std::string& update_host) {
  auto refusal = [](std::string_view sentence) { return user_error(std::string(sentence)); };
  // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
  // line turns into a refusal.
  auto manifest = nlohmann::json::parse(body, nullptr, false);
  if (manifest.is_discarded()) return refusal(sentences::kFeedNotJson);

  // Created before the manifest is read, so an unusable public key is reported even when the feed
  // offers nothing newer.
  auto updater = Updater::create(public_key, current_version);
  if (!updater) return updater.error();
  auto offer = updater->read_manifest(manifest);
  if (!offer) return offer.error();
  if (!offer->has_value()) return std::optional<FoundUpdate>();
  OfferedUpdate& update = **offer;

  // read_manifest drops offers that are not newer but lets a higher pre-release through; with
  // 1.4.0 running, 1.5.0-beta.1 is refused here. No confirmed version exists at this point, hence
  // the nullopt.
  if (auto version = check_offered_version(current_version, update.version, std::nullopt); !version) {
    return version.error();
  }
  if (auto address = check_download_url(update.url, update.version, update_host); !address) {
    return address.error();
  }
  // Only the length of the encoded text is judged, 1 to 4,096 characters; the signature itself can
  // be verified only once the installer's bytes are there.
  if (update.signature.empty() || update.signature.size() > kMaxSignatureBytes) {
    return refusal(sentences::kNoValidSignature);
  }
  // The offer holds its own copies of the manifest's strings, so both can be moved into the
  // result.
  return std::optional<FoundUpdate>(FoundUpdate{std::move(update), std::move(manifest)});
}

}  // namespace tessaryn::updating
