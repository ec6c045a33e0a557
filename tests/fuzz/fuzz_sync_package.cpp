// The sync package a device receives: its manifest and bytes, and everything behind the cipher. The first
// byte picks the way in: 0 takes the rest as a manifest line and the package bytes; 1 seals the rest as
// the package's inner (gzip) stream under the channel key, so the inflating, the JSON and the snapshot
// checks see anything at all; 2 seals the rest as a snapshot the ordinary way and opens it again.
#include <array>
#include <string>

#include "common/base64.h"
#include "common/crypto.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_package.h"
#include "device_sync/sync_snapshot.h"
#include "fuzz_support.h"

using namespace tessaryn;
using nlohmann::json;

namespace {

constexpr std::string_view kCommit = "0123456789abcdef0123456789abcdef";

const device_sync::Config& config() {
  static const device_sync::Config c = [] {
    device_sync::Config made;
    made.channel_id = std::string(64, 'a');
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(255 - i);
    made.key = common::base64_encode(key);
    made.role = "owner";
    return made;
  }();
  return c;
}

// A package around `inner`: what a device with the channel key could send, whatever it put inside.
device_sync::SealedPackage seal_inner(std::span<const std::uint8_t> inner, std::uint64_t revision) {
  const std::array<std::uint8_t, common::kGcmNonceBytes> nonce{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
  const auto key = device_sync::channel_cipher(config().key);
  const std::string aad = device_sync::package_associated_data(config().channel_id, revision);
  std::vector<std::uint8_t> bytes(inner.size() + common::kGcmTagBytes);
  std::span<std::uint8_t, common::kGcmTagBytes> tag(bytes.data() + inner.size(), common::kGcmTagBytes);
  fuzz::require(common::aes256gcm_encrypt(key->span(), nonce, fuzz::bytes_of(aad), inner,
                                          std::span<std::uint8_t>(bytes.data(), inner.size()), tag),
                "sealing failed");
  json manifest{{"format", device_sync::kPackageFormat}, {"revision", revision},
                {"nonce", common::base64_encode(nonce)},  {"chunks", json::array()},
                {"bytes", bytes.size()},                  {"schemaHash", device_sync::sync_schema_hash()}};
  return {std::move(manifest), std::move(bytes)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto newline = rest.find('\n');
      const json manifest = json::parse(rest.substr(0, newline), nullptr, false);
      const std::string_view bytes = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
      (void)device_sync::open_sync_package(config(), manifest, fuzz::bytes_of(bytes), kCommit);
      return 0;
    }
    case 1: {
      const auto package = seal_inner(fuzz::bytes_of(rest), 3);
      const auto opened = device_sync::open_sync_package(config(), package.manifest, package.bytes, kCommit);
      if (opened) fuzz::require(device_sync::check_sync_snapshot(opened.value()).ok(), "an opened snapshot fails its check");
      return 0;
    }
    default: {
      fuzz::CountingRandom random;
      const auto sealed = device_sync::seal_sync_package(random, config(), 4, rest, kCommit);
      if (!sealed) return 0;
      const auto opened = device_sync::open_sync_package(config(), sealed.value().manifest, sealed.value().bytes, kCommit);
      fuzz::require(opened.ok() && opened.value() == rest, "a sealed snapshot does not open to itself");
      return 0;
    }
  }
}
