/*
 * Loads the installation's group id and secret from the `device` row of device_metadata, and makes
 * and stores them when that row does not exist. Loading runs from the row through unprotecting to
 * parsing; creation runs from random bytes through base64url and JSON to protecting and an upsert.
 * Only a successful query without a row leads from loading to creation. Every error returns
 * instead, so a load never overwrites a damaged identity.
 */
#include "vault/installation_identity.h"

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <array>
#include <cstring>

#include "common/base64.h"
#include "common/uuid.h"
#include "vault/data_protection.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

// 32 bytes are 256 bits; at 6 bits per base64url character that takes 43 characters without
// padding.
constexpr std::size_t kSecretLength = 43;
UserError sentence(std::string_view s) { return user_error(std::string(s)); }

// OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about to be
// freed.
void wipe(std::string& s) {
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
}

// {"groupId":"…","groupSecret":"…"}: built straight into wiped memory, since it holds the secret.
SecureBytes serialise(const Device& device) {
  // Nothing is escaped. That holds because a UUID and base64url text contain no quote or
  // backslash; other text here would break the JSON.
  constexpr std::string_view a = "{\"groupId\":\"", b = "\",\"groupSecret\":\"", c = "\"}";
  // The exact length, so the copies below fill the buffer without a gap: 12 + 36 + 17 + 43 + 2 =
  // 110 bytes.
  SecureBytes out(a.size() + device.group_id.size() + b.size() + device.group_secret.size() + c.size());
  std::size_t at = 0;
  for (std::string_view part : {a, std::string_view(device.group_id), b, device.group_secret.view(), c}) {
    std::memcpy(out.data() + at, part.data(), part.size());
    at += part.size();
  }
  return out;
}

Result<Device> parse(const SecureBytes& text) {
  // With exceptions turned off, a syntax error yields a discarded value, which the is_object check
  // below refuses.
  nlohmann::json doc = nlohmann::json::parse(text.view(), nullptr, false);
  // The parsed document holds its own copy of the secret. This guard is declared after `doc`, so
  // it runs first on each return, early ones included, while the string still exists.
  struct Wipe {
    nlohmann::json& doc;
    ~Wipe() {
      if (doc.is_object())
        if (auto it = doc.find("groupSecret"); it != doc.end() && it->is_string()) wipe(it->get_ref<std::string&>());
    }
  } wipe_secret{doc};
  if (!doc.is_object()) return sentence(sentences::kIdentityDamaged);
  const auto id = doc.find("groupId");
  const auto secret = doc.find("groupSecret");
  if (id == doc.end() || secret == doc.end() || !id->is_string() || !secret->is_string())
    return sentence(sentences::kIdentityDamaged);
  const auto& id_text = id->get_ref<const std::string&>();
  const auto& secret_text = secret->get_ref<const std::string&>();
  if (!common::is_uuid(id_text) || secret_text.size() != kSecretLength) return sentence(sentences::kIdentityDamaged);
  return Device{id_text, SecureBytes(std::string_view(secret_text))};
}

}  // namespace

Result<Device> create_installation_identity(common::sqlite::Connection& connection,
                                            const platform::UserProtection& protection,
                                            common::RandomSource& random) {
  Device device;
  device.group_id = common::new_uuid_v4(random);
  {
    const SecureBytes raw = random.bytes(32);
    std::string encoded = common::base64url_encode(raw.span());
    device.group_secret = SecureBytes(std::string_view(encoded));
    // The plain string must be overwritten before it goes out of scope, since std::string frees
    // its memory uncleared.
    wipe(encoded);
  }
  const SecureBytes json = serialise(device);
  auto body = protection.protect(json.span());
  if (!body) return body.error();

  // The upsert replaces an existing row, so calling this function directly gives the installation
  // a new identity.
  auto stmt = connection.prepare(
      "INSERT INTO device_metadata(key,body) VALUES('device',?) ON CONFLICT(key) DO UPDATE SET body=excluded.body");
  if (!stmt || !stmt->bind_blob(1, *body).ok() || !stmt->step()) return sentence(sentences::kIdentityWriteFailed);
  return device;
}

Result<Device> load_installation_identity(common::sqlite::Connection& connection,
                                          const platform::UserProtection& protection,
                                          common::RandomSource& random) {
  auto stmt = connection.prepare("SELECT body FROM device_metadata WHERE key=?");
  if (!stmt || !stmt->bind_text(1, "device").ok()) return sentence(sentences::kIdentityReadFailed);
  auto row = stmt->step();
  if (!row) return sentence(sentences::kIdentityReadFailed);
  // A step that succeeds without a row means that no identity was ever stored; a failed step has
  // already returned above.
  if (!*row) return create_installation_identity(connection, protection, random);

  auto text = dpapi_crypt(protection, stmt->column_blob(0), true);
  if (!text) return text.error();
  return parse(*text);
}

}  // namespace tessaryn::vault
