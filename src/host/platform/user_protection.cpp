/*
 * Encrypts and decrypts byte buffers with AES-256-GCM under a key file in the user's configuration
 * folder. The calls that return a buffer size it and hand over to the _into calls, which check the
 * sizes, fetch the key and run the cipher on slices of one layout. The key is cached under a mutex
 * at first use. Only the encrypting direction may create the file; the decrypting one fails when
 * it is missing.
 */
#include "platform/user_protection.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "common/crypto.h"
#include "platform/files.h"

namespace tessaryn::platform {
namespace {

constexpr std::uint8_t kVersion = 1;
// Authenticated with each message but not stored in it, so changing this text makes existing
// protected data fail to decrypt.
constexpr std::string_view kAad = "tessaryn:user-protection:v1";
constexpr std::uint64_t kInputLimit = std::uint64_t{1} << 32;

std::span<const std::uint8_t> aad() { return {reinterpret_cast<const std::uint8_t*>(kAad.data()), kAad.size()}; }
UserError failed() { return user_error(std::string(kProtectionFailed)); }

}  // namespace

std::optional<std::filesystem::path> user_protection_key_file(const char* xdg_config_home, const char* home) {
  std::filesystem::path base;
  // A relative path counts as unset: "conf" with HOME "/home/u" gives /home/u/.config as the base.
  if (xdg_config_home && *xdg_config_home && std::filesystem::path(xdg_config_home).is_absolute()) {
    base = xdg_config_home;
  } else if (home && *home && std::filesystem::path(home).is_absolute()) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / "nl.quorvantis.tessaryn" / "user-protection.key";
}

std::optional<std::filesystem::path> user_protection_key_file_from_environment() {
  return user_protection_key_file(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

UserProtection::UserProtection(std::filesystem::path key_file, common::RandomSource& random)
    : key_file_(std::move(key_file)), random_(random) {}

Result<const SecureBytes*> UserProtection::key(bool create) const {
  // Once set the key never changes, so the cipher work below runs outside the lock.
  std::lock_guard lock(mutex_);
  if (!key_.empty()) return &key_;
  SecureBytes loaded;
  std::error_code ec = read_private_file(key_file_, common::kAesKeyBytes, loaded);
  // Only a missing file leads to a new key. Any other read error falls through to the failure
  // below, so an existing file is not replaced.
  if (ec == std::errc::no_such_file_or_directory && create) {
    SecureBytes fresh = random_.bytes(common::kAesKeyBytes);
    if (create_private_directories(key_file_.parent_path())) return failed();
    ec = create_file_exclusively(key_file_, fresh.span());
    // The key is cached only once its file exists, so nothing gets encrypted under a key held in
    // memory alone.
    if (!ec) {
      key_ = std::move(fresh);
      return &key_;
    }
    // Another process made the key first: use that one.
    if (ec == std::errc::file_exists) ec = read_private_file(key_file_, common::kAesKeyBytes, loaded);
  }
  if (ec || loaded.size() != common::kAesKeyBytes) return failed();
  key_ = std::move(loaded);
  return &key_;
}

Result<void> UserProtection::protect_into(std::span<const std::uint8_t> plain, std::span<std::uint8_t> out) const {
  if (plain.size() >= kInputLimit) return user_error(std::string(kProtectionInputTooLarge));
  // For 100 plain bytes `out` is 129 long: version at 0, nonce at 1 to 12, ciphertext at 13 to
  // 112, tag at 113 to 128.
  if (out.size() != protected_size(plain.size())) return failed();
  auto k = key(true);
  if (!k) return k.error();
  out[0] = kVersion;
  const auto nonce = out.subspan(1, common::kGcmNonceBytes);
  // Each call draws a new nonce, because GCM loses its protection when a nonce repeats under the
  // same key.
  random_.fill(nonce);
  const auto body = out.subspan(1 + common::kGcmNonceBytes, plain.size());
  const auto tag = out.last<common::kGcmTagBytes>();
  if (!common::aes256gcm_encrypt((*k)->span(), nonce, aad(), plain, body, tag)) return failed();
  return {};
}

Result<void> UserProtection::unprotect_into(std::span<const std::uint8_t> protected_bytes,
                                            std::span<std::uint8_t> out) const {
  if (protected_bytes.size() >= kInputLimit) return user_error(std::string(kProtectionInputTooLarge));
  // The length is tested first; reading byte 0 and the subtraction after it depend on that.
  if (protected_bytes.size() < kProtectionOverhead || protected_bytes[0] != kVersion ||
      out.size() != protected_bytes.size() - kProtectionOverhead)
    return failed();
  // A newly made key could not open data that already exists, so none is created here.
  auto k = key(false);
  if (!k) return k.error();
  const auto nonce = protected_bytes.subspan(1, common::kGcmNonceBytes);
  const auto body = protected_bytes.subspan(1 + common::kGcmNonceBytes, out.size());
  const auto tag = protected_bytes.last<common::kGcmTagBytes>();
  if (!common::aes256gcm_decrypt((*k)->span(), nonce, aad(), body, tag, out)) return failed();
  return {};
}

Result<std::vector<std::uint8_t>> UserProtection::protect(std::span<const std::uint8_t> plain) const {
  if (plain.size() >= kInputLimit) return user_error(std::string(kProtectionInputTooLarge));
  std::vector<std::uint8_t> out(protected_size(plain.size()));
  if (auto r = protect_into(plain, out); !r) return r.error();
  return out;
}

Result<SecureBytes> UserProtection::unprotect(std::span<const std::uint8_t> protected_bytes) const {
  if (protected_bytes.size() >= kInputLimit) return user_error(std::string(kProtectionInputTooLarge));
  // Must come before the subtraction below, which would wrap around for fewer than 29 bytes.
  if (protected_bytes.size() < kProtectionOverhead) return failed();
  SecureBytes out(protected_bytes.size() - kProtectionOverhead);
  if (auto r = unprotect_into(protected_bytes, out.span()); !r) return r.error();
  return out;
}

}  // namespace tessaryn::platform
