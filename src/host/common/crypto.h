#pragma once
// AES-256-GCM with a 12-byte nonce and a 16-byte tag. The caller owns every buffer, so sealing layers can
// write straight into their final place; a ciphertext may share its buffer with its plaintext.
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessaryn::common {

inline constexpr std::size_t kAesKeyBytes = 32;
inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;

// `out` has the plaintext's size. False when the key or nonce has the wrong size or the cipher refuses.
[[nodiscard]] bool aes256gcm_encrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                     std::span<const std::uint8_t> aad, std::span<const std::uint8_t> plaintext,
                                     std::span<std::uint8_t> out, std::span<std::uint8_t, kGcmTagBytes> tag);

// False when authentication fails (or a size is wrong); `out` is then wiped, never half-trusted.
[[nodiscard]] bool aes256gcm_decrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                                     std::span<const std::uint8_t> aad, std::span<const std::uint8_t> ciphertext,
                                     std::span<const std::uint8_t, kGcmTagBytes> tag, std::span<std::uint8_t> out);

}  // namespace tessaryn::common
