#pragma once
// Credentials of a local account: the rules for a new password and PIN, the key wrap under each of them
// and the two small JSON records kept in `profiles` (the wraps and the failed-attempt record).
#include <openssl/crypto.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/secure_bytes.h"
#include "vault/desktop_state.h"
#include "vault/key_derivation.h"

namespace tessaryn::vault {

inline constexpr std::string_view kMethodPassword = "password";
inline constexpr std::string_view kMethodPin = "pin";
inline constexpr std::size_t kDataKeyBytes = 32;

// The first broken rule's sentence: password (12 scalar values, at most 128 UTF-8 bytes, no NUL), PIN
// (6 to 12 ASCII digits), then the two must differ.
Result<void> validate_new_credentials(std::string_view password, std::string_view pin);

// The credential's bytes as entered, through the derivation; "De toegangscode kon niet worden verwerkt."
// when it refuses.
Result<SecureBytes> derive_access_key(const KeyDerivation& derivation, std::span<const std::uint8_t> credential,
                                      std::span<const std::uint8_t> salt);

// The protected column value of `password_wrap` or `pin_wrap`: a fresh salt, the data key sealed under the
// derived key (bound to the profile id and the method word), written as {salt, wrapped} and protected.
Result<std::vector<std::uint8_t>> wrap_account_key(VaultState& vault, const KeyDerivation& derivation,
                                                   std::string_view profile_id, std::string_view method,
                                                   std::string_view credential, const SecureBytes& data_key);

// The data key out of an unprotected wrap, or the first failing step's sentence (a wrong credential shows
// as the sealed blob's refusal).
Result<SecureBytes> unwrap_account_key(const KeyDerivation& derivation, std::span<const std::uint8_t> wrap_json,
                                       std::string_view profile_id, std::string_view method,
                                       std::string_view credential);

// A password or PIN as it came in; wiped when it goes.
class SecretText {
 public:
  explicit SecretText(std::string text) : text_(std::move(text)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() {
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  }
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

struct Failures {
  std::uint32_t attempts = 0;
  std::uint64_t locked_until = 0;  // whole seconds since 1970; 0 when not locked
};

// {"attempts":…,"locked_until":…}, compact.
std::string serialize_failures(const Failures& failures);
// Both fields present as unsigned integers of their width, none given twice; other fields are ignored.
std::optional<Failures> parse_failures(std::string_view json);

struct WrappedKeyText {
  std::string salt;     // unpadded base64url
  std::string wrapped;  // unpadded base64url
};
std::string serialize_wrapped_key(const WrappedKeyText& wrapped);
// Both fields present as texts, none given twice; other fields are ignored.
std::optional<WrappedKeyText> parse_wrapped_key(std::string_view json);

// Unicode scalar values of valid UTF-8 text; nothing for text that is not valid UTF-8.
std::optional<std::size_t> scalar_count(std::string_view text);

}  // namespace tessaryn::vault
