/*
 * Seals a plaintext into one self-contained run of bytes and opens it again with the same key and
 * associated data. seal_blob and open_blob size a buffer and hand over to the span versions, which
 * hold the size checks and the cipher call. Opening tests the form first: bytes that are no blob
 * give kBlobInvalid, while a wrong key, other associated data or altered contents give
 * kBlobForeign.
 */
#include "vault/sealed_blob.h"

#include <string>

#include "common/crypto.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

constexpr std::size_t kNonceAt = 1;
constexpr std::size_t kBodyAt = kSealedBlobBodyOffset;

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

}  // namespace

Result<void> seal_blob_into(common::RandomSource& random, std::span<const std::uint8_t> key,
                            std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad,
                            std::span<std::uint8_t> out) {
  // The size must match exactly, because the tag goes into the last 16 bytes of `out`. A plaintext
  // of 100 bytes needs 129: version at 0, nonce at 1 to 12, body at 13 to 112, tag at 113 to 128.
  if (out.size() != plaintext.size() + kSealedBlobOverhead || key.size() != common::kAesKeyBytes)
    return sentence(sentences::kSealFailed);
  out[0] = kSealedBlobVersion;
  const auto nonce = out.subspan(kNonceAt, common::kGcmNonceBytes);
  // GCM breaks down when a nonce repeats under one key, so each seal draws a new one.
  random.fill(nonce);
  if (!common::aes256gcm_encrypt(key, nonce, aad, plaintext, out.subspan(kBodyAt, plaintext.size()),
                                 out.last<common::kGcmTagBytes>()))
    return sentence(sentences::kSealFailed);
  return {};
}

Result<std::vector<std::uint8_t>> seal_blob(common::RandomSource& random, std::span<const std::uint8_t> key,
                                            std::span<const std::uint8_t> plaintext,
                                            std::span<const std::uint8_t> aad) {
  std::vector<std::uint8_t> out(plaintext.size() + kSealedBlobOverhead);
  if (auto r = seal_blob_into(random, key, plaintext, aad, out); !r) return r.error();
  return out;
}

Result<void> check_blob_form(std::span<const std::uint8_t> blob) {
  // The length test comes first, so an empty blob is refused before blob[0] is read.
  if (blob.size() < kSealedBlobOverhead || blob[0] != kSealedBlobVersion) return sentence(sentences::kBlobInvalid);
  return {};
}

Result<void> open_blob_into(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob,
                            std::span<const std::uint8_t> aad, std::span<std::uint8_t> out) {
  if (auto form = check_blob_form(blob); !form) return form;
  const std::size_t n = blob.size() - kSealedBlobOverhead;
  if (out.size() != n || key.size() != common::kAesKeyBytes) return sentence(sentences::kBlobForeign);
  if (!common::aes256gcm_decrypt(key, blob.subspan(kNonceAt, common::kGcmNonceBytes), aad, blob.subspan(kBodyAt, n),
                                 blob.last<common::kGcmTagBytes>(), out))
    return sentence(sentences::kBlobForeign);
  return {};
}

Result<SecureBytes> open_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob,
                              std::span<const std::uint8_t> aad) {
  // Must precede the subtraction below: with fewer than 29 bytes the unsigned size would wrap to a
  // huge allocation. Exactly 29 bytes is valid and gives an empty plaintext.
  if (auto form = check_blob_form(blob); !form) return form.error();
  SecureBytes out(blob.size() - kSealedBlobOverhead);
  if (auto r = open_blob_into(key, blob, aad, out.span()); !r) return r.error();
  return out;
}

}  // namespace tessaryn::vault
