#pragma once
// The password-sealed file shared by the backup, the coach file and the module backup:
//
//   offset  size  field
//   0       16    magic field (text, zero-padded)
//   16      1     format version, 1
//   17      16    Argon2id salt
//   33      12    AES-256-GCM nonce
//   45      4     plaintext length n, unsigned, big-endian
//   49      n     ciphertext
//   49 + n  16    GCM tag
//
// The associated data is the kind's 42-byte label followed by the 49 header bytes, so a header byte
// changed anywhere, or a file of one kind presented as another, fails authentication.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/key_derivation.h"

namespace tessaryn::backup {

inline constexpr std::size_t kSealedMagicBytes = 16;
inline constexpr std::size_t kSealedLabelBytes = 42;
inline constexpr std::size_t kSealedHeaderBytes = 49;
inline constexpr std::size_t kSealedOverheadBytes = 65;  // header and tag
inline constexpr std::uint8_t kSealedVersion = 1;

using MagicField = std::array<std::uint8_t, kSealedMagicBytes>;
using SealLabel = std::array<std::uint8_t, kSealedLabelBytes>;

// The text followed by zero bytes up to 16.
template <std::size_t N>
consteval MagicField magic_field(const char (&text)[N]) {
  static_assert(N >= 2 && N - 1 < kSealedMagicBytes, "the magic text takes 1 to 15 bytes");
  MagicField m{};
  for (std::size_t i = 0; i + 1 < N; ++i) m[i] = static_cast<std::uint8_t>(text[i]);
  return m;
}

// 41 bytes of text and the literal's terminating zero.
template <std::size_t N>
consteval SealLabel seal_label(const char (&text)[N]) {
  static_assert(N == kSealedLabelBytes, "a label is 41 bytes of text and one zero byte");
  SealLabel l{};
  for (std::size_t i = 0; i < N; ++i) l[i] = static_cast<std::uint8_t>(text[i]);
  return l;
}

// What a kind of sealed file answers at each failing step.
struct SealedFileSentences {
  std::string_view not_sealed;           // size out of range or another magic field
  std::string_view unsupported_version;  // version byte not 1
  std::string_view damaged;              // length field too large or not the file's size
  std::string_view derivation_failed;
  std::string_view key_invalid;  // the cipher refused the derived key
  std::string_view seal_failed;
  std::string_view open_failed;  // wrong password or tampered bytes
};

struct SealedFileFormat {
  MagicField magic;
  SealLabel label;
  std::uint32_t max_plaintext;
  SealedFileSentences sentences;

  std::size_t max_file_size() const { return std::size_t{max_plaintext} + kSealedOverheadBytes; }
};

// The encrypted backup: "TESSARYN-BACKUP", at most 15,728,640 bytes of ledger text.
const SealedFileFormat& backup_file_format();

// True when the file is at least 16 bytes long and begins with the kind's magic field.
bool starts_with_magic(const SealedFileFormat& format, std::span<const std::uint8_t> file);

// Size, magic, version and length field, in that order; the plaintext length when they hold.
Result<std::uint32_t> check_sealed_header(const SealedFileFormat& format, std::span<const std::uint8_t> file);

// The whole file for the plaintext: fresh salt and nonce, key derived from the password's bytes and
// wiped when done. The password rule is the caller's.
Result<std::vector<std::uint8_t>> seal_file(const SealedFileFormat& format, const vault::KeyDerivation& derivation,
                                            common::RandomSource& random, std::span<const std::uint8_t> password,
                                            std::span<const std::uint8_t> plaintext);

// The plaintext of a file that passes the header check and opens under the password.
Result<SecureBytes> open_sealed_file(const SealedFileFormat& format, const vault::KeyDerivation& derivation,
                                     std::span<const std::uint8_t> password, std::span<const std::uint8_t> file);

}  // namespace tessaryn::backup
