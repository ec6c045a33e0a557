/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP interface. Both directions follow
 * the order GCM requires: set key and nonce, feed the associated data, process the text in pieces,
 * then finish with the tag. Encryption reads the tag out after the final step; decryption supplies
 * the expected tag before it, and that step decides whether the output counts.
 */
#include "common/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace tessaryn::common {
namespace {

// Lets the unique_ptr free the context on every early return.
struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// OpenSSL takes int lengths; larger inputs go through in pieces.
constexpr std::size_t kChunk = std::size_t{1} << 30;

// OpenSSL receives key, nonce and output as bare pointers without their sizes, so a short buffer
// has to be caught here, before it is read or written past its end.
bool sizes_ok(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce, std::size_t in, std::size_t out) {
  return key.size() == kAesKeyBytes && nonce.size() == kGcmNonceBytes && in == out;
}

// A null output pointer tells OpenSSL that the bytes are associated data: authenticated, not
// encrypted. Empty data makes no call.
bool feed_aad(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> aad, bool encrypt) {
  int len = 0;
  while (!aad.empty()) {
    const std::size_t n = std::min(aad.size(), kChunk);
    const int ok = encrypt ? EVP_EncryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(n))
                           : EVP_DecryptUpdate(ctx, nullptr, &len, aad.data(), static_cast<int>(n));
    if (ok != 1) return false;
    aad = aad.subspan(n);
  }
  return true;
}

}  // namespace

bool aes256gcm_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                       std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
                       std::span<std::uint8_t> out, std::span<std::uint8_t, kGcmTagBytes> tag) {
  if (!sizes_ok(key, nonce, plaintext.size(), out.size())) return false;
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return false;
  if (!feed_aad(ctx.get(), aad, true)) return false;
  std::size_t done = 0;
  // GCM returns as many bytes as it takes in, so one counter serves both buffers. An input of 2.5
  // GiB goes through as 1, 1 and 0.5 GiB; an empty one skips the loop and still gets a tag.
  while (done < plaintext.size()) {
    const std::size_t n = std::min(plaintext.size() - done, kChunk);
    int len = 0;
    if (EVP_EncryptUpdate(ctx.get(), out.data() + done, &len, plaintext.data() + done, static_cast<int>(n)) != 1)
      return false;
    done += static_cast<std::size_t>(len);
  }
  int len = 0;
  // Writes no more bytes in GCM, but completes the tag, which can be read only afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + done, &len) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kGcmTagBytes), tag.data()) == 1;
}

bool aes256gcm_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                       std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
                       std::span<const std::uint8_t, kGcmTagBytes> tag, std::span<std::uint8_t> out) {
  if (!sizes_ok(key, nonce, ciphertext.size(), out.size())) return false;
  // Decrypted bytes reach the output before the tag has been verified, so failures from here on
  // must wipe them.
  const auto fail = [&] {
    if (!out.empty()) OPENSSL_cleanse(out.data(), out.size());
    return false;
  };
  Ctx ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) != 1) return fail();
  if (!feed_aad(ctx.get(), aad, false)) return fail();
  std::size_t done = 0;
  while (done < ciphertext.size()) {
    const std::size_t n = std::min(ciphertext.size() - done, kChunk);
    int len = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data() + done, &len, ciphertext.data() + done, static_cast<int>(n)) != 1)
      return fail();
    done += static_cast<std::size_t>(len);
  }
  // OpenSSL only reads the expected tag; the cast does not let it write.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kGcmTagBytes),
                          const_cast<std::uint8_t*>(tag.data())) != 1)
    return fail();
  int len = 0;
  // The tag is compared here; until this succeeds the output is unauthenticated.
  if (EVP_DecryptFinal_ex(ctx.get(), out.data() + done, &len) != 1) return fail();
  return true;
}

}  // namespace tessaryn::common
