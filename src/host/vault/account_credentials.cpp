/*
 * Checks new credentials, wraps and unwraps an account's data key under a credential, and converts
 * two small records to and from JSON. Wrapping runs the credential and a salt through the
 * derivation, seals the data key with the result, writes salt and sealed bytes as base64url JSON
 * and protects that for the column. Unwrapping takes the steps back, but starts from JSON the
 * caller has already unprotected. Profile id and method word must be the same both ways.
 */
#include "vault/account_credentials.h"

#include "common/json_unique.h"

#include <openssl/crypto.h>

#include <limits>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "common/base64.h"
#include "vault/account_sentences.h"
#include "vault/associated_data.h"
#include "vault/data_protection.h"
#include "vault/record_store.h"
#include "vault/sealed_blob.h"

namespace tessaryn::vault {
namespace {

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

constexpr std::size_t kMaxPasswordBytes = 128;
constexpr std::size_t kMinPasswordScalars = 12;

// A JSON object whose keys appear once each, at every depth; nothing otherwise.
std::optional<nlohmann::json> parse_unique_object(std::string_view text) {
  auto parsed = common::parse_json_unique_keys(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

}  // namespace

// Counts the bytes that do not continue a character, meaning those whose top two bits are not 10.
// "é" is C3 A9: C3 counts and A9 does not, giving 1. This works for valid UTF-8 alone, hence the
// check first.
std::optional<std::size_t> scalar_count(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::size_t n = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

Result<void> validate_new_credentials(std::string_view password, std::string_view pin) {
  const auto scalars = scalar_count(password);
  // Characters and bytes are limited separately: 12 four-byte characters are 48 bytes and pass,
  // while 43 three-byte ones are 129 bytes and fail.
  if (password.size() > kMaxPasswordBytes || !scalars || *scalars < kMinPasswordScalars ||
      password.find('\0') != std::string_view::npos)
    return sentence(account_sentences::kPasswordRule);
  if (pin.size() < 6 || pin.size() > 12 || pin.find_first_not_of("0123456789") != std::string_view::npos)
    return sentence(account_sentences::kPinRule);
  // The two can be equal just when both are the same 12 digits, the shortest password and the
  // longest PIN.
  if (password == pin) return sentence(account_sentences::kCredentialsEqual);
  return {};
}

Result<SecureBytes> derive_access_key(const KeyDerivation& derivation, std::span<const std::uint8_t> credential,
                                      std::span<const std::uint8_t> salt) {
  auto key = derivation.derive(credential, salt);
  // A key of another length counts as a failed derivation, so callers can seal and open with the
  // result without checking it.
  if (!key || key->size() != kDerivedKeyBytes) return sentence(account_sentences::kDerivationFailed);
  return std::move(key).value();
}

Result<std::vector<std::uint8_t>> wrap_account_key(VaultState& vault, const KeyDerivation& derivation,
                                                   std::string_view profile_id, std::string_view method,
                                                   std::string_view credential, const SecureBytes& data_key) {
  // A new salt per wrap gives the password wrap, the PIN wrap and later rewraps different derived
  // keys, even for equal input.
  const SecureBytes salt = vault.services.random.bytes(kDerivationSaltBytes);
  std::vector<std::uint8_t> sealed;
  {
    // The derived key goes out of scope (and is wiped) whatever happens below.
    auto derived = derive_access_key(derivation, bytes_of(credential), salt.span());
    if (!derived) return derived.error();
    auto blob = seal_blob(vault.services.random, derived->span(), data_key.span(), account_wrap_aad(profile_id, method));
    if (!blob) return blob.error();
    sealed = std::move(blob).value();
  }
  SecureBytes json(std::string_view(serialize_wrapped_key({common::base64url_encode(salt.span()),
                                                           common::base64url_encode(sealed)})));
  if (json.empty()) return sentence(account_sentences::kWrapNotStored);
  auto column = dpapi_crypt(vault.services.protection, json.span(), false);
  if (!column) return column.error();
  return std::vector<std::uint8_t>(column->span().begin(), column->span().end());
}

Result<SecureBytes> unwrap_account_key(const KeyDerivation& derivation, std::span<const std::uint8_t> wrap_json,
                                       std::string_view profile_id, std::string_view method,
                                       std::string_view credential) {
  const auto invalid = [] { return sentence(account_sentences::kAccountKeyInvalid); };
  const auto wrapped = parse_wrapped_key({reinterpret_cast<const char*>(wrap_json.data()), wrap_json.size()});
  if (!wrapped) return invalid();
  // The record's shape is checked before the derivation runs, so a damaged one fails without that
  // work, and with the same sentence at each of these steps.
  const auto salt = common::base64url_decode(wrapped->salt);
  if (!salt || salt->size() != kDerivationSaltBytes) return invalid();
  const auto blob = common::base64url_decode(wrapped->wrapped);
  if (!blob) return invalid();
  auto derived = derive_access_key(derivation, bytes_of(credential), *salt);
  if (!derived) return derived.error();
  auto key = open_blob(derived->span(), *blob, account_wrap_aad(profile_id, method));
  if (!key) return key.error();
  // A blob can open and still hold something other than a 32-byte data key, so the length is
  // checked too.
  if (key->size() != kDataKeyBytes) return invalid();
  return std::move(key).value();
}

std::string serialize_failures(const Failures& failures) {
  nlohmann::ordered_json j;
  j["attempts"] = failures.attempts;
  j["locked_until"] = failures.locked_until;
  return j.dump();
}

std::optional<Failures> parse_failures(std::string_view json) {
  const auto j = parse_unique_object(json);
  if (!j) return std::nullopt;
  const auto attempts = j->find("attempts");
  const auto locked = j->find("locked_until");
  // The JSON library does not count -1 or 1.0 as unsigned integers, so they are refused like a
  // missing field.
  if (attempts == j->end() || locked == j->end() || !attempts->is_number_unsigned() || !locked->is_number_unsigned())
    return std::nullopt;
  const auto a = attempts->get<std::uint64_t>();
  // 4294967295 attempts is the largest value taken. Without this check the cast below would cut
  // 4294967296 to 0 and clear the count.
  if (a > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return Failures{static_cast<std::uint32_t>(a), locked->get<std::uint64_t>()};
}

std::string serialize_wrapped_key(const WrappedKeyText& wrapped) {
  nlohmann::ordered_json j;
  j["salt"] = wrapped.salt;
  j["wrapped"] = wrapped.wrapped;
  return j.dump();
}

std::optional<WrappedKeyText> parse_wrapped_key(std::string_view json) {
  const auto j = parse_unique_object(json);
  if (!j) return std::nullopt;
  const auto salt = j->find("salt");
  const auto wrapped = j->find("wrapped");
  if (salt == j->end() || wrapped == j->end() || !salt->is_string() || !wrapped->is_string()) return std::nullopt;
  return WrappedKeyText{salt->get<std::string>(), wrapped->get<std::string>()};
}

}  // namespace tessaryn::vault
