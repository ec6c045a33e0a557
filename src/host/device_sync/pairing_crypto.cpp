/*
 * Turns two P-256 key pairs into one shared pairing key and uses that key to hand over the channel
 * key. Each side makes a key pair and both build the same transcript; derive_pair_key then runs
 * ECDH and HKDF with the transcript as salt, so a difference in an id or a public key gives a
 * different pairing key. The check code is computed from the pairing key for comparison by the
 * users. Wrapping and unwrapping seal and open the channel key with AES-256-GCM, tied to the
 * channel id. No state is kept between calls.
 */
#include "device_sync/pairing_crypto.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <memory>

#include "common/base64.h"
#include "common/crypto.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_crypto.h"

void tessaryn::device_sync::PrivateKeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

// Fixed labels; every device that pairs with another uses the same bytes.
constexpr std::string_view kTranscriptTag = "TessarynPair/1";
constexpr std::string_view kPairKeyInfo = "tessaryn pairing key v1";
constexpr std::string_view kCheckCodeLabel = "tessaryn check code comparison/1";
// Pins the lengths only: an edit that keeps a label's length still compiles, yet its keys or codes
// no longer match those of a device with the old label.
static_assert(kTranscriptTag.size() == 14 && kPairKeyInfo.size() == 23 && kCheckCodeLabel.size() == 32);

// An uncompressed P-256 point is the byte 0x04 followed by X and Y of 32 bytes each: 1 + 32 + 32 =
// 65.
constexpr std::size_t kPublicKeyBytes = 65;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct KdfFree {
  void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* k) const { EVP_KDF_CTX_free(k); }
};

const std::uint8_t* bytes_of(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Builds an OpenSSL key holding only the public half from the raw point. A null result means that
// OpenSSL refused a step; derive_pair_key turns it into a refusal.
PrivateKey peer_key_from(std::span<const std::uint8_t> point) {
  std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0) return nullptr;
  // An array rather than a literal, because the parameter constructor takes a non-const char
  // pointer. The size 0 passed with it makes OpenSSL measure the text itself.
  char group[] = "P-256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<std::uint8_t*>(point.data()), point.size()),
      OSSL_PARAM_construct_end()};
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params) <= 0) return nullptr;
  return PrivateKey(key);
}

}  // namespace

Result<PairingKeyPair> new_pairing_key_pair() {
  PrivateKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) return refusal(sentences::kKeyGenFailed);
  std::array<std::uint8_t, kPublicKeyBytes> point{};
  std::size_t length = 0;
  // The exported point must have the uncompressed form, since derive_pair_key on the other device
  // refuses a key that does not decode to 65 bytes. A compressed point would have 33.
  if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) <= 0 ||
      length != kPublicKeyBytes || point[0] != 0x04)
    return refusal(sentences::kPublicKeyFailed);
  return PairingKeyPair{std::move(key), common::base64_encode(point)};
}

// Both devices must pass the same parts in the same order: "c", "r", "A" and "B" give
// TessarynPair/1|c|r|A|B. Swapping the owner and member keys changes the salt and so the pairing
// key.
std::string pairing_transcript(std::string_view channel_id, std::string_view request_id, std::string_view owner_public,
                               std::string_view member_public) {
  std::string out(kTranscriptTag);
  for (std::string_view part : {channel_id, request_id, owner_public, member_public}) {
    out += '|';
    out += part;
  }
  return out;
}

Result<SecureBytes> derive_pair_key(PrivateKey private_key, std::string_view peer_public, std::string_view transcript) {
  auto point = decode_base64_bounded(peer_public, kPublicKeyBytes);
  if (!point) return point.error();
  if (point->size() != kPublicKeyBytes) return refusal(sentences::kPeerKeyInvalid);
  PrivateKey peer = peer_key_from(*point);
  if (!peer || !private_key) return refusal(sentences::kAgreementFailed);
  SecureBytes secret;
  {
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, private_key.get(), nullptr));
    std::size_t length = 0;
    // The derive call with a null buffer only reports the size needed. The second call fills the
    // buffer and sets the length really written, to which the secret is then cut.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) <= 0 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) <= 0 ||
        EVP_PKEY_derive(ctx.get(), nullptr, &length) <= 0 || length == 0)
      return refusal(sentences::kAgreementFailed);
    secret = SecureBytes(length);
    if (EVP_PKEY_derive(ctx.get(), secret.data(), &length) <= 0) return refusal(sentences::kAgreementFailed);
    secret.resize_down(length);
  }
  // The private key is not needed once the shared secret exists, so it is released before the HKDF
  // step instead of at the end of the function.
  private_key.reset();

  std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr));
  // The null check below covers both a failed fetch and a failed context, because no context is
  // made without a KDF.
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> kctx(kdf ? EVP_KDF_CTX_new(kdf.get()) : nullptr);
  if (!kctx) return refusal(sentences::kDeriveFailed);
  char digest[] = "SHA256";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), secret.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<std::uint8_t*>(bytes_of(transcript)),
                                        transcript.size()),
      OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<std::uint8_t*>(bytes_of(kPairKeyInfo)),
                                        kPairKeyInfo.size()),
      OSSL_PARAM_construct_end()};
  SecureBytes key(32);
  if (EVP_KDF_derive(kctx.get(), key.data(), key.size(), params) <= 0) return refusal(sentences::kDeriveFailed);
  return key;
}

// Computes HMAC-SHA256 of the fixed label under the pairing key and prints the first 5 bytes of
// the result, so no bytes of the key itself are shown. Result bytes 0x3A 0x07 start the code as
// 3A07.
std::string pairing_check_code(const SecureBytes& pair_key) {
  unsigned char tag[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), pair_key.data(), static_cast<int>(pair_key.size()), bytes_of(kCheckCodeLabel),
       kCheckCodeLabel.size(), tag, &length);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string code;
  for (int i = 0; i < 5; ++i) {
    code.push_back(kHex[tag[i] >> 4]);
    code.push_back(kHex[tag[i] & 15]);
  }
  return code;
}

Result<json> wrap_channel_key(common::RandomSource& random, const SecureBytes& pair_key, std::string_view channel_id,
                              std::string_view channel_key) {
  std::array<std::uint8_t, common::kGcmNonceBytes> nonce{};
  random.fill(nonce);
  std::string plaintext;
  // nlohmann's dump throws when a string is not valid UTF-8; here that becomes an ordinary
  // refusal.
  try {
    plaintext = json{{"key", channel_key}}.dump();
  } catch (const json::exception&) {
    return refusal(sentences::kWrapFailed);
  }
  SecureBytes plain{std::string_view(plaintext)};
  // The wipe must follow the construction of plain, which reads this text.
  if (!plaintext.empty()) OPENSSL_cleanse(plaintext.data(), plaintext.size());
  if (pair_key.size() != common::kAesKeyBytes) return refusal(sentences::kPairKeyInvalid);
  // One buffer holds the ciphertext with the tag behind it; unwrap_channel_key splits it at the
  // same place.
  std::vector<std::uint8_t> sealed(plain.size() + common::kGcmTagBytes);
  std::span<std::uint8_t, common::kGcmTagBytes> tag(sealed.data() + plain.size(), common::kGcmTagBytes);
  if (!common::aes256gcm_encrypt(pair_key.span(), nonce,
                                 std::span<const std::uint8_t>(bytes_of(channel_id), channel_id.size()), plain.span(),
                                 std::span<std::uint8_t>(sealed.data(), plain.size()), tag))
    return refusal(sentences::kWrapFailed);
  return json{{"nonce", common::base64_encode(nonce)}, {"ciphertext", common::base64_encode(sealed)}};
}

Result<std::string> unwrap_channel_key(const SecureBytes* pair_key, std::string_view channel_id, const json& wrapped) {
  if (!wrapped.is_object() || !wrapped.contains("nonce") || !wrapped["nonce"].is_string())
    return refusal(sentences::kNonceMissing);
  auto nonce = decode_base64_bounded(wrapped["nonce"].get_ref<const std::string&>(), common::kGcmNonceBytes);
  if (!nonce) return nonce.error();
  if (nonce->size() != common::kGcmNonceBytes) return refusal(sentences::kWrapNonceInvalid);
  if (!pair_key) return refusal(sentences::kDeviceKeyMissing);
  if (pair_key->size() != common::kAesKeyBytes) return refusal(sentences::kPairKeyInvalid);
  if (!wrapped.contains("ciphertext") || !wrapped["ciphertext"].is_string())
    return refusal(sentences::kInvitationMissing);
  auto sealed = decode_base64_bounded(wrapped["ciphertext"].get_ref<const std::string&>(), 512);
  if (!sealed) return sealed.error();
  // Both sizes are unsigned, so with fewer bytes than a tag the subtraction below would wrap round
  // to a huge length.
  if (sealed->size() < common::kGcmTagBytes) return refusal(sentences::kCodesMismatch);
  const std::size_t body = sealed->size() - common::kGcmTagBytes;
  SecureBytes plain(body);
  std::span<const std::uint8_t, common::kGcmTagBytes> tag(sealed->data() + body, common::kGcmTagBytes);
  if (!common::aes256gcm_decrypt(pair_key->span(), *nonce,
                                 std::span<const std::uint8_t>(bytes_of(channel_id), channel_id.size()),
                                 std::span<const std::uint8_t>(sealed->data(), body), tag, plain.span()))
    return refusal(sentences::kCodesMismatch);
  return open_invitation_plaintext(plain.view());
}

// Accepts an object whose only member is "key", a string of base64 for 32 bytes, and returns that
// string as it was received, not the decoded bytes.
Result<std::string> open_invitation_plaintext(std::string_view plaintext) {
  const json value = json::parse(plaintext, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return refusal(sentences::kInvitationInvalid);
  for (const auto& item : value.items())
    if (item.key() != "key") return refusal(sentences::kInvitationUnknownFields);
  if (!value.contains("key") || !value["key"].is_string()) return refusal(sentences::kChannelKeyMissing);
  const auto& key = value["key"].get_ref<const std::string&>();
  auto bytes = decode_base64_bounded(key, 32);
  if (!bytes) return bytes.error();
  if (bytes->size() < 32) return refusal(sentences::kChannelKeyInvalid);
  return key;
}

}  // namespace tessaryn::device_sync
