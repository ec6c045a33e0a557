#pragma once
// The current user's data protection: AES-256-GCM under a per-user 32-byte key kept in the user's
// configuration folder, outside the data directory. A database copied to another user or machine, or read
// with another key, does not open. The key is made on the first protect and never replaced afterwards:
// a missing or damaged key file means "another user", not "make a new key".
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"

namespace tessaryn::platform {

inline constexpr std::string_view kProtectionFailed =
    "Windows kon de lokale beveiliging niet openen. Gebruik hetzelfde Windows-account of een eigen back-up. "
    "Er is niets verwijderd.";
inline constexpr std::string_view kProtectionInputTooLarge = "Bestand is te groot.";

// Protected form: version byte 1, 12-byte nonce, ciphertext, 16-byte tag.
inline constexpr std::size_t kProtectionOverhead = 1 + 12 + 16;
inline constexpr std::size_t kProtectionBodyOffset = 1 + 12;

// $XDG_CONFIG_HOME/nl.quorvantis.tessaryn/user-protection.key; without XDG_CONFIG_HOME, $HOME/.config/...
// Nothing when neither is set to an absolute path.
std::optional<std::filesystem::path> user_protection_key_file(const char* xdg_config_home, const char* home);
std::optional<std::filesystem::path> user_protection_key_file_from_environment();

class UserProtection {
 public:
  UserProtection(std::filesystem::path key_file, common::RandomSource& random);
  UserProtection(const UserProtection&) = delete;
  UserProtection& operator=(const UserProtection&) = delete;

  // Any thread may call these.
  Result<std::vector<std::uint8_t>> protect(std::span<const std::uint8_t> plain) const;
  Result<SecureBytes> unprotect(std::span<const std::uint8_t> protected_bytes) const;

  // The same with the caller's buffers: `out` has exactly protected_size(plain) or unprotected_size(...)
  // bytes. `plain` may be exactly out.subspan(kProtectionBodyOffset, plain.size()): it is then encrypted in
  // place, so a caller can build its value where the protected form needs it.
  static std::size_t protected_size(std::size_t plain_size) { return plain_size + kProtectionOverhead; }
  Result<void> protect_into(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) const;
  Result<void> unprotect_into(std::span<const std::uint8_t> protected_bytes, std::span<std::uint8_t> out) const;

  const std::filesystem::path& key_file() const { return key_file_; }

 private:
  // The key, loaded once and then kept; created only when `create` and the file does not exist.
  Result<const SecureBytes*> key(bool create) const;

  std::filesystem::path key_file_;
  common::RandomSource& random_;
  mutable std::mutex mutex_;
  mutable SecureBytes key_;
};

}  // namespace tessaryn::platform
