#pragma once
// The application updater: this platform has none, so this small layer does its three jobs. It reads the
// release manifest, verifies downloaded bytes against the manifest's minisign signature, and hands the
// verified bytes to the installer starter.
//
// The release manifest, one JSON object (unknown fields are ignored):
//   {"version": "0.7.16",                 semantic version text of the release, required
//    "notes": "...",                      release notes, text or null, optional
//    "pub_date": "2025-01-31T12:00:00Z",  release date, read by the status only
//    "platforms": {"windows-x86_64": {"signature": "<base64 of the minisign signature file>",
//                                     "url": "https://<update host>/downloads/Tessaryn-0.7.16-windows-x64-setup.exe"}}}
// A version that is not above the running one means that nothing newer is offered.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "updating/minisign.h"

namespace tessaryn::updating {

inline constexpr const char* kPlatformKey = "windows-x86_64";

struct OfferedUpdate {
  std::string version;
  std::optional<std::string> notes;
  std::string url;
  std::string signature;  // the manifest's text: base64 of a minisign signature file
};

// Writes the installer and starts it in passive mode; the program ends afterwards.
class InstallerStarter {
 public:
  virtual ~InstallerStarter() = default;
  virtual Result<void> start(std::span<const std::uint8_t> installer, const std::string& version) = 0;
};

class Updater {
 public:
  // Fails when the configured public key (base64 of a minisign public key file) cannot be read.
  static Result<Updater> create(const std::string& public_key_base64, std::string current_version);

  // Nothing when the manifest offers nothing newer; a failure for a manifest without the fields above.
  Result<std::optional<OfferedUpdate>> read_manifest(const nlohmann::json& manifest) const;
  // False unless the signature text holds a valid signature of these bytes by the configured key.
  bool verify(std::span<const std::uint8_t> bytes, const std::string& signature_text) const;

 private:
  Updater(MinisignPublicKey key, std::string current) : key_(key), current_(std::move(current)) {}
  MinisignPublicKey key_;
  std::string current_;
};

}  // namespace tessaryn::updating
