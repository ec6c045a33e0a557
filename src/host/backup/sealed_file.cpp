/*
 * Seals plaintext under a password into one file and opens such a file again. Both directions
 * derive the key from the password and the salt in the header, and authenticate label and header
 * together with the ciphertext. Sealing fills the header first, because salt, nonce and associated
 * data are read back from it; opening checks the header before it derives a key. The format passed
 * in supplies magic field, label, size limit and refusal sentences, so the steps themselves hold
 * nothing specific to one kind of file.
 */
#include "backup/sealed_file.h"

#include <algorithm>
#include <string>

#include "backup/backup_sentences.h"
#include "common/crypto.h"

namespace tessaryn::backup {
namespace {

// The asserts below chain each offset to the size of the field before it (17 + 16 = 33, 33 + 12 =
// 45, 45 + 4 = 49, 49 + 16 = 65), so a changed salt, nonce or tag size stops the build instead of
// silently shifting the layout.
constexpr std::size_t kVersionOffset = 16;
constexpr std::size_t kSaltOffset = 17;
constexpr std::size_t kNonceOffset = 33;
constexpr std::size_t kLengthOffset = 45;
static_assert(kSaltOffset + vault::kDerivationSaltBytes == kNonceOffset);
static_assert(kNonceOffset + common::kGcmNonceBytes == kLengthOffset);
static_assert(kLengthOffset + 4 == kSealedHeaderBytes);
static_assert(kSealedHeaderBytes + common::kGcmTagBytes == kSealedOverheadBytes);

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Each byte is widened before its shift, so a high first byte cannot run into the sign bit of an
// int. The bytes 00 00 01 02 give 258. Needs at least four bytes.
std::uint32_t read_be32(std::span<const std::uint8_t> b) {
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | std::uint32_t{b[3]};
}

// Label then header: what the tag covers besides the ciphertext.
std::array<std::uint8_t, kSealedLabelBytes + kSealedHeaderBytes> associated_data(
    const SealedFileFormat& format, std::span<const std::uint8_t> header) {
  std::array<std::uint8_t, kSealedLabelBytes + kSealedHeaderBytes> aad{};
  std::copy(format.label.begin(), format.label.end(), aad.begin());
  // Copies exactly 49 bytes, so the caller must pass at least a whole header.
  std::copy(header.begin(), header.begin() + kSealedHeaderBytes, aad.begin() + kSealedLabelBytes);
  return aad;
}

Result<SecureBytes> derive_key(const SealedFileFormat& format, const vault::KeyDerivation& derivation,
                               std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt) {
  auto key = derivation.derive(password, salt);
  if (!key) return refusal(format.sentences.derivation_failed);
  // Checked here so that a key of the wrong length gets its own sentence instead of failing later
  // as a cipher error.
  if (key->size() != common::kAesKeyBytes) return refusal(format.sentences.key_invalid);
  return std::move(key).value();
}

// The sentences are matched by position to the fields of SealedFileSentences. All are string
// views, so two in the wrong order would still compile and give the user the wrong reason.
constexpr SealedFileFormat kBackupFormat{
    magic_field("TESSARYN-BACKUP"),
    seal_label("Tessaryn encrypted backup file, version 1"),
    15'728'640,
    {sentences::kNotEncryptedBackup, sentences::kVersionUnsupported, sentences::kFileDamaged,
     sentences::kPasswordNotProcessed, sentences::kKeyInvalid, sentences::kEncryptFailed,
     sentences::kWrongPassword},
};

}  // namespace

const SealedFileFormat& backup_file_format() { return kBackupFormat; }

bool starts_with_magic(const SealedFileFormat& format, std::span<const std::uint8_t> file) {
  return file.size() >= kSealedMagicBytes && std::equal(format.magic.begin(), format.magic.end(), file.begin());
}

Result<std::uint32_t> check_sealed_header(const SealedFileFormat& format, std::span<const std::uint8_t> file) {
  // The size test comes first: once 65 bytes are certain, the version and length reads below stay
  // inside the file.
  if (file.size() < kSealedOverheadBytes || file.size() > format.max_file_size() || !starts_with_magic(format, file))
    return refusal(format.sentences.not_sealed);
  if (file[kVersionOffset] != kSealedVersion) return refusal(format.sentences.unsupported_version);
  const std::uint32_t length = read_be32(file.subspan(kLengthOffset, 4));
  // The length is widened before 65 is added, so the sum cannot wrap at 32 bits. A file of 165
  // bytes passes only with a length field of 100; trailing bytes are refused as well as missing
  // ones.
  if (length > format.max_plaintext || file.size() != std::size_t{length} + kSealedOverheadBytes)
    return refusal(format.sentences.damaged);
  return length;
}

Result<std::vector<std::uint8_t>> seal_file(const SealedFileFormat& format, const vault::KeyDerivation& derivation,
                                            common::RandomSource& random, std::span<const std::uint8_t> password,
                                            std::span<const std::uint8_t> plaintext) {
  // The limit is a 32-bit value, so passing this test also makes the narrowing cast below
  // lossless.
  if (plaintext.size() > format.max_plaintext) return refusal(format.sentences.seal_failed);
  const auto n = static_cast<std::uint32_t>(plaintext.size());

  std::vector<std::uint8_t> file(plaintext.size() + kSealedOverheadBytes);
  std::copy(format.magic.begin(), format.magic.end(), file.begin());
  file[kVersionOffset] = kSealedVersion;
  // A new salt gives each file its own key even under the same password, and a new nonce keeps a
  // key and nonce pair from recurring, which GCM depends on.
  random.fill(std::span(file).subspan(kSaltOffset, vault::kDerivationSaltBytes));
  random.fill(std::span(file).subspan(kNonceOffset, common::kGcmNonceBytes));
  file[kLengthOffset] = static_cast<std::uint8_t>(n >> 24);
  file[kLengthOffset + 1] = static_cast<std::uint8_t>(n >> 16);
  file[kLengthOffset + 2] = static_cast<std::uint8_t>(n >> 8);
  file[kLengthOffset + 3] = static_cast<std::uint8_t>(n);

  // A view into the file, not a copy: every header field must have its final value before the
  // associated data is built from it, or the file would not open again.
  const std::span<const std::uint8_t> header(file.data(), kSealedHeaderBytes);
  auto key = derive_key(format, derivation, password, header.subspan(kSaltOffset, vault::kDerivationSaltBytes));
  if (!key) return key.error();
  const auto aad = associated_data(format, header);
  // Ciphertext and tag are written straight into their final places in the file.
  const std::span<std::uint8_t> body = std::span(file).subspan(kSealedHeaderBytes, n);
  const std::span<std::uint8_t, common::kGcmTagBytes> tag(file.data() + kSealedHeaderBytes + n,
                                                          common::kGcmTagBytes);
  if (!common::aes256gcm_encrypt(key->span(), header.subspan(kNonceOffset, common::kGcmNonceBytes), aad, plaintext,
                                 body, tag))
    return refusal(format.sentences.seal_failed);
  return file;
}

Result<SecureBytes> open_sealed_file(const SealedFileFormat& format, const vault::KeyDerivation& derivation,
                                     std::span<const std::uint8_t> password, std::span<const std::uint8_t> file) {
  auto length = check_sealed_header(format, file);
  if (!length) return length.error();
  // The header check has proved that 49 + n + 16 is exactly the file's size, so the ciphertext and
  // tag spans below fit.
  const std::size_t n = *length;
  const auto header = file.first(kSealedHeaderBytes);
  auto key = derive_key(format, derivation, password, header.subspan(kSaltOffset, vault::kDerivationSaltBytes));
  if (!key) return key.error();
  const auto aad = associated_data(format, header);
  const std::span<const std::uint8_t, common::kGcmTagBytes> tag(file.data() + kSealedHeaderBytes + n,
                                                                common::kGcmTagBytes);
  SecureBytes plaintext(n);
  // A wrong password and altered bytes both end as a tag mismatch here and cannot be told apart,
  // hence the one sentence for both.
  if (!common::aes256gcm_decrypt(key->span(), header.subspan(kNonceOffset, common::kGcmNonceBytes), aad,
                                 file.subspan(kSealedHeaderBytes, n), tag, plaintext.span()))
    return refusal(format.sentences.open_failed);
  return plaintext;
}

}  // namespace tessaryn::backup
