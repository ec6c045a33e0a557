// minisign: the public key file and the signature file as text that could come from anywhere, checked
// against a message. The input is split at its first zero byte: the signature text, then the key text;
// each is tried against the configured key and against the key text found in the input.
#include <string>

#include "common/base64.h"
#include "fuzz_support.h"
#include "updating/minisign.h"

using namespace tessaryn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto configured = [] {
    const auto file = common::base64_decode(TESSARYN_UPDATE_PUBKEY);
    return updating::parse_minisign_public_key(
        std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
  }();
  fuzz::require(configured.has_value(), "the configured key does not parse");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto zero = input.find('\0');
  const std::string_view signature = input.substr(0, zero);
  const std::string_view key_text = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
  const auto message = fuzz::bytes_of("MZ the installer's bytes");
  (void)updating::verify_minisign(*configured, signature, message);
  if (const auto key = updating::parse_minisign_public_key(key_text)) {
    (void)updating::verify_minisign(*key, signature, message);
  }
  (void)updating::blake2b512(fuzz::bytes_of(input));
  return 0;
}
