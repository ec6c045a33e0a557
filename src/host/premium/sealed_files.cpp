/*
 * Seals bytes into a password-protected file and opens such a file again, for the kind of file the
 * caller passes in. Both directions share one layout: a header with magic, version, salt, nonce
 * and plaintext length, then the ciphertext, then the GCM tag. The salt and the password give the
 * AES key, and the whole header is authenticated along with the ciphertext. Opening checks the
 * header's frame first, since deriving the key is the costly step.
 */
#include "premium/sealed_files.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/crypto.h"
#include "enable_banking_normalize/unicode_text.h"

namespace tessaryn::premium {
namespace {

// Each offset follows from the field before it: the version is byte 16, the salt 17 to 32, the
// nonce 33 to 44 and the length 45 to 48, which makes 49 header bytes. Moving a field makes files
// sealed earlier unreadable.
constexpr std::size_t kVersionOffset = 16;
constexpr std::size_t kSaltOffset = 17;
constexpr std::size_t kNonceOffset = 33;
constexpr std::size_t kLengthOffset = 45;
constexpr std::size_t kHeader = backup::kSealedHeaderBytes;
constexpr std::size_t kOverhead = backup::kSealedOverheadBytes;

constexpr std::string_view kPasswordRule =
    "Kies een apart deelwachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.";
constexpr std::string_view kNotProcessed = "Het wachtwoord kon niet worden verwerkt.";
constexpr std::string_view kKeyInvalid = "De bestandssleutel is ongeldig.";
constexpr std::string_view kTooLarge = "Het versleutelde bestand is te groot.";
constexpr std::string_view kSealFailed = "Het bestand kon niet worden versleuteld.";
constexpr std::string_view kWrongKind = "Kies het juiste versleutelde Tessaryn-bestand.";
constexpr std::string_view kDamaged = "Het bestand is beschadigd of te groot.";
constexpr std::string_view kOpenFailed = "Het wachtwoord klopt niet of het bestand is beschadigd.";

UserError refusal(std::string_view s) { return user_error(std::string(s)); }

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Needs at least four bytes. Each is widened before its shift, so a high top byte cannot run into
// a sign bit; 00 50 00 00 reads as 5,242,880.
std::uint32_t read_be32(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

}  // namespace

Result<void> check_share_password(std::string_view password) {
  // The upper limit counts bytes and the lower one decoded code points: twelve two-byte letters
  // (24 bytes) pass, while forty four-byte ones (160 bytes) do not. Text that is not valid UTF-8
  // gets the same refusal.
  if (password.size() > 128 || password.find('\0') != std::string_view::npos) return refusal(kPasswordRule);
  auto points = enable_banking_normalize::decode_utf8(password);
  if (!points || points->size() < 12) return refusal(kPasswordRule);
  return {};
}

Result<SecureBytes> derive_file_key(const vault::KeyDerivation& derivation, std::string_view password,
                                    std::span<const std::uint8_t> salt) {
  auto key = derivation.derive(bytes_of(password), salt);
  if (!key) return refusal(kNotProcessed);
  return std::move(key).value();
}

Result<std::vector<std::uint8_t>> seal_password_file(const PremiumFileKind& kind,
                                                     const vault::KeyDerivation& derivation,
                                                     common::RandomSource& random, std::string_view password,
                                                     std::span<const std::uint8_t> plaintext) {
  // This has to precede the narrowing to 32 bits below: max_plaintext is itself a 32-bit value, so
  // a size that passes fits.
  if (plaintext.size() > kind.max_plaintext) return refusal(kTooLarge);
  if (auto ok = check_share_password(password); !ok) return ok.error();
  const auto n = static_cast<std::uint32_t>(plaintext.size());
  std::vector<std::uint8_t> file(plaintext.size() + kOverhead);
  std::copy(kind.magic.begin(), kind.magic.end(), file.begin());
  file[kVersionOffset] = backup::kSealedVersion;
  // Every file gets a fresh salt and nonce. GCM loses its protection when a key and nonce pair is
  // used for two messages.
  random.fill(std::span(file).subspan(kSaltOffset, vault::kDerivationSaltBytes));
  random.fill(std::span(file).subspan(kNonceOffset, common::kGcmNonceBytes));
  // Highest byte first, with shifts of 24, 16, 8 and 0, as read_be32 expects when the file is
  // opened.
  for (int i = 0; i < 4; ++i) file[kLengthOffset + i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));

  const std::span<const std::uint8_t> header(file.data(), kHeader);
  auto key = derive_file_key(derivation, password, header.subspan(kSaltOffset, vault::kDerivationSaltBytes));
  if (!key) return key.error();
  if (key->size() != common::kAesKeyBytes) return refusal(kKeyInvalid);
  // The header is copied out: the ciphertext is written into the same vector.
  std::array<std::uint8_t, kHeader> aad{};
  std::copy(header.begin(), header.end(), aad.begin());
  // The tag takes the last 16 bytes, right after the ciphertext: 100 bytes of plaintext make a
  // file of 49 + 100 + 16 = 165.
  const std::span<std::uint8_t, common::kGcmTagBytes> tag(file.data() + kHeader + n, common::kGcmTagBytes);
  if (!common::aes256gcm_encrypt(key->span(), std::span(aad).subspan(kNonceOffset, common::kGcmNonceBytes), aad,
                                 plaintext, std::span(file).subspan(kHeader, n), tag))
    return refusal(kSealFailed);
  return file;
}

Result<SecureBytes> open_password_file(const PremiumFileKind& kind, const vault::KeyDerivation& derivation,
                                       std::string_view password, std::span<const std::uint8_t> file) {
  // The size test comes first so that the reads of the magic, version and length stay inside the
  // file. An empty plaintext gives the smallest file, 65 bytes.
  if (file.size() <= 64 || file.size() > kind.max_file_size() ||
      !std::equal(kind.magic.begin(), kind.magic.end(), file.begin()) || file[kVersionOffset] != backup::kSealedVersion)
    return refusal(kWrongKind);
  const std::uint32_t length = read_be32(file.subspan(kLengthOffset, 4));
  // The stated length must account for the whole file: 165 bytes must say 100. A cut or extended
  // file is thus refused before a key is derived, and the spans below stay in bounds.
  if (length > kind.max_plaintext || std::size_t{length} + kOverhead != file.size()) return refusal(kDamaged);
  if (auto ok = check_share_password(password); !ok) return ok.error();
  const auto header = file.first(kHeader);
  auto key = derive_file_key(derivation, password, header.subspan(kSaltOffset, vault::kDerivationSaltBytes));
  if (!key) return key.error();
  if (key->size() != common::kAesKeyBytes) return refusal(kKeyInvalid);
  const std::span<const std::uint8_t, common::kGcmTagBytes> tag(file.data() + kHeader + length, common::kGcmTagBytes);
  SecureBytes plaintext(length);
  // The header can be passed directly here, because the plaintext goes into its own buffer. A
  // wrong password and an altered byte both show up as a tag mismatch, hence one sentence for
  // both.
  if (!common::aes256gcm_decrypt(key->span(), header.subspan(kNonceOffset, common::kGcmNonceBytes), header,
                                 file.subspan(kHeader, length), tag, plaintext.span()))
    return refusal(kOpenFailed);
  return plaintext;
}

}  // namespace tessaryn::premium
