/*
 * Reads the update manifest and verifies the installer's signature for one public key and one
 * running version. An instance comes from the factory, which fails when the key is unusable, so
 * the other methods can rely on a parsed key. Reading the manifest yields an offer whose signature
 * text is later handed back for verification together with the downloaded bytes.
 */
#include "updating/updater.h"

#include "common/base64.h"
#include "updating/semver.h"
#include "updating/update_sentences.h"

namespace tessaryn::updating {

Result<Updater> Updater::create(const std::string& public_key_base64, std::string current_version) {
  // The configured key is a whole minisign key file in base64, so it is decoded first and parsed
  // second; both failures give the same sentence.
  const auto file = common::base64_decode(public_key_base64);
  if (!file) return user_error(std::string(sentences::kUpdaterNotStarted));
  const auto key = parse_minisign_public_key(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  if (!key) return user_error(std::string(sentences::kUpdaterNotStarted));
  return Updater(*key, std::move(current_version));
}

// Has three outcomes: an error for a malformed manifest, nothing for an offer that is not newer,
// and otherwise the offer. The structure is checked before the versions are ranked, so a broken
// manifest is an error even when its version is old.
Result<std::optional<OfferedUpdate>> Updater::read_manifest(const nlohmann::json& manifest) const {
  const UserError invalid = user_error(std::string(sentences::kManifestInvalid));
  if (!manifest.is_object()) return invalid;
  const auto version = manifest.find("version");
  const auto platforms = manifest.find("platforms");
  // Each end test stands before the type test because a missing key's iterator must not be
  // dereferenced.
  if (version == manifest.end() || !version->is_string() || platforms == manifest.end() || !platforms->is_object()) {
    return invalid;
  }
  const auto offered = parse_semantic_version(version->get_ref<const std::string&>());
  if (!offered) return invalid;
  const auto platform = platforms->find(kPlatformKey);
  if (platform == platforms->end() || !platform->is_object()) return invalid;
  const auto url = platform->find("url");
  const auto signature = platform->find("signature");
  if (url == platform->end() || !url->is_string() || signature == platform->end() || !signature->is_string()) {
    return invalid;
  }
  std::optional<std::string> notes;
  // Notes are optional: missing or null means none, but any other type that is not text makes the
  // manifest invalid.
  if (const auto n = manifest.find("notes"); n != manifest.end() && !n->is_null()) {
    if (!n->is_string()) return invalid;
    notes = n->get<std::string>();
  }
  // A running version that does not parse cannot rank anything; the version checks refuse it afterwards.
  if (const auto current = parse_semantic_version(current_); current && compare_versions(*offered, *current) <= 0) {
    return std::optional<OfferedUpdate>();
  }
  return std::optional<OfferedUpdate>(
      OfferedUpdate{version->get<std::string>(), std::move(notes), url->get<std::string>(), signature->get<std::string>()});
}

// The signature text is a base64-encoded minisign signature file. Text that does not decode counts
// as a failed verification, so callers have a single false case to handle.
bool Updater::verify(std::span<const std::uint8_t> bytes, const std::string& signature_text) const {
  const auto file = common::base64_decode(signature_text);
  if (!file) return false;
  return verify_minisign(key_, std::string_view(reinterpret_cast<const char*>(file->data()), file->size()), bytes);
}

}  // namespace tessaryn::updating
