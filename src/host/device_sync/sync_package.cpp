/*
 * Packs a snapshot into an encrypted package with a manifest, and opens such a package again.
 * Sealing goes from checked snapshot to JSON with the commit id, gzip, AES-256-GCM and finally
 * chunk hashes; opening runs the same steps backwards and refuses at the first mismatch. Both
 * directions build the associated data with the same function, which ties a package to its
 * channel, revision and schema. The snapshot check runs at both ends.
 */
#include "device_sync/sync_package.h"

#include <zlib.h>

#include <array>

#include "common/base64.h"
#include "common/crypto.h"
#include "device_sync/sentences.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One gzip member at level 1, no name, comment or extra field, time 0, operating system 255.
Result<std::vector<std::uint8_t>> gzip(std::string_view plain) {
  // Window bits 15 give the largest window, and adding 16 makes zlib write a gzip wrapper instead
  // of its own.
  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return refusal(sentences::kPackageNotPrepared);
  gz_header header{};
  header.os = 255;
  // The header has to be set after the init and before the first deflate call. zlib keeps the
  // pointer, so the header must live until the stream is finished.
  if (deflateSetHeader(&z, &header) != Z_OK) {
    deflateEnd(&z);
    return refusal(sentences::kPackageNotPrepared);
  }
  // The bound is asked for after the header is set, so one Z_FINISH call has room to complete the
  // whole stream.
  std::vector<std::uint8_t> out(deflateBound(&z, plain.size()) + 32);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto produced = z.total_out;
  // deflateEnd stands first in the condition so that it runs on the failure path too. The total
  // was read before it, while the stream state still existed.
  if (deflateEnd(&z) != Z_OK || rc != Z_STREAM_END) return refusal(sentences::kPackageNotFinished);
  out.resize(produced);
  return out;
}

// Inflates through a fixed buffer and checks the total after every round, so a small package that
// expands enormously is stopped at the limit instead of filling memory.
Result<std::string> gunzip(std::span<const std::uint8_t> packed) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return refusal(sentences::kGzipDamaged);
  std::string out;
  std::array<char, 65536> buffer{};
  z.next_in = const_cast<Bytef*>(packed.data());
  z.avail_in = static_cast<uInt>(packed.size());
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = buffer.size();
    rc = inflate(&z, Z_NO_FLUSH);
    // Input that is cut off also ends here: with nothing left to read, inflate reports a buffer
    // error rather than the end of the stream.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      return refusal(sentences::kGzipDamaged);
    }
    const std::size_t got = buffer.size() - z.avail_out;
    // Reading stops one byte past the limit.
    const std::size_t room = kMaxInflatedBytes + 1 - out.size();
    // The output is at most at the limit when a round starts, so the room is at least 1 and the
    // subtraction cannot wrap. That one extra byte is what reveals an excess.
    out.append(buffer.data(), std::min(got, room));
    if (out.size() > kMaxInflatedBytes) {
      inflateEnd(&z);
      return refusal(sentences::kInflatedTooLarge);
    }
    // A round without output and without input left cannot make progress, so the loop ends here
    // instead of spinning.
    if (rc == Z_OK && got == 0 && z.avail_in == 0) {
      inflateEnd(&z);
      return refusal(sentences::kGzipDamaged);
    }
  }
  inflateEnd(&z);
  return out;
}

bool is_u64(const json& o, const char* key) { return o.contains(key) && json_u64(o[key]).has_value(); }

}  // namespace

// The text is format, channel, revision and schema hash joined by bars. Changing the order or a
// separator makes existing packages fail authentication.
std::string package_associated_data(std::string_view channel_id, std::uint64_t revision) {
  return std::string(kPackageFormat) + "|" + std::string(channel_id) + "|" + std::to_string(revision) + "|" +
         sync_schema_hash();
}

// Decodes the channel key and insists on the exact AES-256 length, since the bounded decoder only
// rejects keys that are too long.
Result<SecureBytes> channel_cipher(std::string_view key_text) {
  auto bytes = decode_base64_bounded(key_text, common::kAesKeyBytes);
  if (!bytes) return bytes.error();
  if (bytes->size() != common::kAesKeyBytes) return refusal(sentences::kChannelKeyInvalid);
  SecureBytes key(*bytes);
  // The decoded key in the ordinary vector is wiped before that memory is released.
  OPENSSL_cleanse(bytes->data(), bytes->size());
  return key;
}

// The spans point into the given buffer, so it must outlive them. A buffer of two and a half
// chunks gives two full spans and one half; no bytes give no spans.
std::vector<std::span<const std::uint8_t>> package_chunks(std::span<const std::uint8_t> bytes) {
  std::vector<std::span<const std::uint8_t>> out;
  for (std::size_t at = 0; at < bytes.size(); at += kChunkBytes)
    out.push_back(bytes.subspan(at, std::min(kChunkBytes, bytes.size() - at)));
  return out;
}

Result<SealedPackage> seal_sync_package(common::RandomSource& random, const Config& config, std::uint64_t revision,
                                        std::string_view snapshot, std::string_view commit_id) {
  if (auto checked = check_sync_snapshot(snapshot); !checked) return checked.error();
  std::string plain;
  try {
    // The commit id is sealed in with the contents, so opening can compare it with the id the
    // service reports. dump() throws on text that is not valid UTF-8.
    plain = json{{"commitId", commit_id}, {"contents", snapshot}}.dump();
  } catch (const json::exception&) {
    return refusal(sentences::kPackageNotPrepared);
  }
  auto packed = gzip(plain);
  if (!packed) return packed.error();
  // Every seal draws a new nonce, because GCM loses its protection when a nonce is used twice with
  // one key.
  std::array<std::uint8_t, common::kGcmNonceBytes> nonce{};
  random.fill(nonce);
  auto key = channel_cipher(config.key);
  if (!key) return key.error();
  const std::string aad = package_associated_data(config.channel_id, revision);
  // The tag follows the ciphertext in the same buffer; open_sync_package relies on this layout.
  std::vector<std::uint8_t> bytes(packed->size() + common::kGcmTagBytes);
  std::span<std::uint8_t, common::kGcmTagBytes> tag(bytes.data() + packed->size(), common::kGcmTagBytes);
  if (!common::aes256gcm_encrypt(key->span(), nonce, bytes_of(aad), *packed,
                                 std::span<std::uint8_t>(bytes.data(), packed->size()), tag))
    return refusal(sentences::kEncryptFailed);
  json chunks = json::array();
  // The hashes cover the sealed bytes, cut by the same function that commit_sync_package uses for
  // its uploads, so the names agree.
  for (auto chunk : package_chunks(bytes)) chunks.push_back(sha256_hex(chunk));
  json manifest{{"format", kPackageFormat},     {"revision", revision},
                {"nonce", common::base64_encode(nonce)}, {"chunks", std::move(chunks)},
                {"bytes", bytes.size()},         {"schemaHash", sync_schema_hash()}};
  return SealedPackage{std::move(manifest), std::move(bytes)};
}

Result<std::string> open_sync_package(const Config& config, const json& manifest, std::span<const std::uint8_t> bytes,
                                      std::string_view commit_id) {
  if (!manifest.is_object() || !is_u64(manifest, "revision")) return refusal(sentences::kRevisionMissing);
  const auto revision = *json_u64(manifest["revision"]);
  const auto text_is = [&](const char* key, std::string_view want) {
    return manifest.contains(key) && manifest[key].is_string() && manifest[key].get_ref<const std::string&>() == want;
  };
  if (!text_is("format", kPackageFormat) || !text_is("schemaHash", sync_schema_hash()) || !is_u64(manifest, "bytes") ||
      *json_u64(manifest["bytes"]) != bytes.size() || bytes.size() > kMaxPackageBytes)
    return refusal(sentences::kPackageOtherVersion);
  if (!manifest.contains("nonce") || !manifest["nonce"].is_string()) return refusal(sentences::kNonceMissing);
  auto nonce = decode_base64_bounded(manifest["nonce"].get_ref<const std::string&>(), common::kGcmNonceBytes);
  if (!nonce) return nonce.error();
  if (nonce->size() != common::kGcmNonceBytes) return refusal(sentences::kNonceInvalid);
  auto key = channel_cipher(config.key);
  if (!key) return key.error();
  // This must precede the subtraction below, which would wrap for a package shorter than the tag.
  if (bytes.size() < common::kGcmTagBytes) return refusal(sentences::kAuthFailed);
  const std::size_t body = bytes.size() - common::kGcmTagBytes;
  const std::string aad = package_associated_data(config.channel_id, revision);
  std::vector<std::uint8_t> packed(body);
  std::span<const std::uint8_t, common::kGcmTagBytes> tag(bytes.data() + body, common::kGcmTagBytes);
  // A wrong key, changed bytes or another channel, revision or schema all fail here alike, and
  // nothing is unpacked before this succeeds.
  if (!common::aes256gcm_decrypt(key->span(), *nonce, bytes_of(aad), bytes.first(body), tag, packed))
    return refusal(sentences::kAuthFailed);
  auto plain = gunzip(packed);
  if (!plain) return plain.error();
  // With exceptions switched off, a parse failure comes back as a discarded value.
  json value = json::parse(*plain, nullptr, false);
  if (value.is_discarded()) return refusal(sentences::kPlaintextInvalid);
  if (!value.is_object() || !value.contains("commitId") || !value["commitId"].is_string() ||
      value["commitId"].get_ref<const std::string&>() != commit_id)
    return refusal(sentences::kCommitIdInvalid);
  if (!value.contains("contents") || !value["contents"].is_string()) return refusal(sentences::kContentsMissing);
  // The string is moved out of the parsed value to avoid a second copy of a possibly large
  // snapshot.
  std::string contents = std::move(value["contents"].get_ref<std::string&>());
  if (auto checked = check_sync_snapshot(contents); !checked) return checked.error();
  return contents;
}

}  // namespace tessaryn::device_sync
