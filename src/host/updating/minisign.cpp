/*
 * Checks minisign signature files against a public key, using OpenSSL for Ed25519 and BLAKE2b.
 * Both file formats are split into lines and their base64 blobs are checked for exact size before
 * any field is taken out. A signature file passes when two signatures hold under the same key: one
 * over the message or its digest, and one over that signature joined with the trusted comment.
 */
#include "updating/minisign.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/base64.h"

namespace tessaryn::updating {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// Both blobs start with two algorithm letters and the key id: 2 + 8 + 32 = 42 bytes for a key, 2 +
// 8 + 64 = 74 for a signature.
constexpr std::size_t kKeyBlobBytes = 2 + kMinisignKeyIdBytes + kEd25519PublicKeyBytes;
constexpr std::size_t kSignatureBlobBytes = 2 + kMinisignKeyIdBytes + kEd25519SignatureBytes;

// Lines without their ends; a last line without an end counts, an empty remainder does not.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The lines are views into `text`, which must outlive them. An empty line in the middle is kept
  // and counts towards the exact line counts the callers require.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Lets unique_ptr release the OpenSSL object on every return path.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message) {
  if (public_key.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(), public_key.size()));
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!key || !ctx) return false;
  // No digest is named because Ed25519 does its own hashing; it also takes the message in one
  // call, not in pieces.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // Only 1 means a valid signature; 0 and negative results are both failures.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> message) {
  std::array<std::uint8_t, 64> digest{};
  unsigned int size = 0;
  if (EVP_Digest(message.data(), message.size(), digest.data(), &size, EVP_blake2b512(), nullptr) != 1 ||
      size != digest.size()) {
    return std::nullopt;
  }
  return digest;
}

std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) return std::nullopt;
  const auto blob = common::base64_decode(lines[1]);
  // A key file carries "Ed" even when its signatures use the prehashed "ED" form, so "ED" is
  // refused here.
  if (!blob || blob->size() != kKeyBlobBytes || (*blob)[0] != 'E' || (*blob)[1] != 'd') return std::nullopt;
  MinisignPublicKey key;
  std::copy_n(blob->begin() + 2, kMinisignKeyIdBytes, key.key_id.begin());
  std::copy_n(blob->begin() + 2 + kMinisignKeyIdBytes, kEd25519PublicKeyBytes, key.key.begin());
  return key;
}

bool verify_minisign(const MinisignPublicKey& key, std::string_view signature_file_text,
                     std::span<const std::uint8_t> message) {
  const auto lines = lines_of(signature_file_text);
  // Exactly four lines: untrusted comment, signature, trusted comment, global signature. A newline
  // after the fourth is fine, a fifth line is not.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    return false;
  }
  const auto blob = common::base64_decode(lines[1]);
  const auto global = common::base64_decode(lines[3]);
  // The global signature is the bare 64 bytes, without letters or key id.
  if (!blob || blob->size() != kSignatureBlobBytes || !global || global->size() != kEd25519SignatureBytes) {
    return false;
  }
  const bool prehashed = (*blob)[0] == 'E' && (*blob)[1] == 'D';
  const bool plain = (*blob)[0] == 'E' && (*blob)[1] == 'd';
  if (!prehashed && !plain) return false;
  // The id only shows which key the file names; the proof lies in the two verifications below.
  if (!std::equal(key.key_id.begin(), key.key_id.end(), blob->begin() + 2)) return false;
  const std::span<const std::uint8_t> signature(blob->data() + 2 + kMinisignKeyIdBytes, kEd25519SignatureBytes);

  bool signed_ok = false;
  if (prehashed) {
    const auto digest = blake2b512(message);
    signed_ok = digest && ed25519_verify(key.key, signature, *digest);
  } else {
    signed_ok = ed25519_verify(key.key, signature, message);
  }
  if (!signed_ok) return false;

  // The trusted comment is bound to this signature: a changed comment or a signature moved from another
  // file fails here.
  std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
  // The prefix is not part of what was signed: for "trusted comment: v1" the two bytes "v1" follow
  // the 64 signature bytes, 66 in all.
  const auto comment = bytes_of(lines[2].substr(kTrustedPrefix.size()));
  global_message.insert(global_message.end(), comment.begin(), comment.end());
  return ed25519_verify(key.key, *global, global_message);
}

}  // namespace tessaryn::updating
