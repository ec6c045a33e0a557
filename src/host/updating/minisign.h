#pragma once
// minisign signatures: the public key file, the signature file, and the check of both signatures with
// Ed25519 (the "Ed" form signs the bytes, the "ED" form signs their BLAKE2b-512 digest).
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaryn::updating {

inline constexpr std::size_t kMinisignKeyIdBytes = 8;
inline constexpr std::size_t kEd25519PublicKeyBytes = 32;
inline constexpr std::size_t kEd25519SignatureBytes = 64;

struct MinisignPublicKey {
  std::array<std::uint8_t, kMinisignKeyIdBytes> key_id{};
  std::array<std::uint8_t, kEd25519PublicKeyBytes> key{};
};

// The text of a public key file: an "untrusted comment:" line, then the base64 of "Ed", the key id and
// the key. Nothing when it has another shape.
std::optional<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

// True only when the signature file (its text) was made by `key` over `message`: the algorithm is "Ed" or
// "ED", the key id matches, the signature holds, and the global signature over the signature and the
// trusted comment holds too.
bool verify_minisign(const MinisignPublicKey& key, std::string_view signature_file_text,
                     std::span<const std::uint8_t> message);

// Ed25519 over `message` with a raw public key; false on any failure.
bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> signature,
                    std::span<const std::uint8_t> message);
// BLAKE2b-512 of `message`; nothing when the digest could not be made.
std::optional<std::array<std::uint8_t, 64>> blake2b512(std::span<const std::uint8_t> message);

}  // namespace tessaryn::updating
