#pragma once
// The cryptography of pairing a new device: ephemeral P-256 keys, the transcript both sides build, the
// pairing key, the check code both screens show, and the channel key sealed under the pairing key.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/random.h"
#include "common/result.h"
#include "common/secure_bytes.h"
#include "device_sync/sync_state.h"

namespace tessaryn::device_sync {

struct PairingKeyPair {
  PrivateKey private_key;
  std::string public_key;  // 65-byte uncompressed point, standard base64
};

Result<PairingKeyPair> new_pairing_key_pair();
std::string pairing_transcript(std::string_view channel_id, std::string_view request_id, std::string_view owner_public,
                               std::string_view member_public);
// Consumes the private key whatever the outcome.
Result<SecureBytes> derive_pair_key(PrivateKey private_key, std::string_view peer_public, std::string_view transcript);
// Ten upper-case hexadecimal digits.
std::string pairing_check_code(const SecureBytes& pair_key);
// {nonce, ciphertext}.
Result<nlohmann::json> wrap_channel_key(common::RandomSource& random, const SecureBytes& pair_key,
                                        std::string_view channel_id, std::string_view channel_key);
// The channel key text. A null `pair_key` fails after the nonce checks with "De apparaatsleutel ontbreekt.".
Result<std::string> unwrap_channel_key(const SecureBytes* pair_key, std::string_view channel_id,
                                       const nlohmann::json& wrapped);
Result<std::string> open_invitation_plaintext(std::string_view plaintext);

}  // namespace tessaryn::device_sync
