#include "ais_sandbox/sandbox_key.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <span>
#include <string>

#include "ais_sandbox/sandbox_sentences.h"
#include "ais_sandbox/sandbox_text.h"
#include "common/base64.h"
#include "common/secure_bytes.h"

namespace tessaryn::ais_sandbox {

namespace {

constexpr std::string_view kPkcs8Begin = "-----BEGIN PRIVATE KEY-----";
constexpr std::string_view kPkcs8End = "-----END PRIVATE KEY-----";
constexpr std::string_view kPkcs1Begin = "-----BEGIN RSA PRIVATE KEY-----";
constexpr std::string_view kPkcs1End = "-----END RSA PRIVATE KEY-----";
// Smaller RSA keys are refused: they no longer protect a signature.
constexpr int kMinimumBits = 2048;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

EVP_PKEY* decode_der(std::span<const std::uint8_t> der, bool pkcs8) {
  const unsigned char* p = der.data();
  const long size = static_cast<long>(der.size());
  EVP_PKEY* key = nullptr;
  if (pkcs8) {
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, size);
    if (!info) return nullptr;
    key = EVP_PKCS82PKEY(info);
    PKCS8_PRIV_KEY_INFO_free(info);
  } else {
    key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, size);
  }
  if (key && (p != der.data() + der.size() || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA ||
              EVP_PKEY_get_bits(key) < kMinimumBits)) {
    EVP_PKEY_free(key);
    return nullptr;
  }
  return key;
}

}  // namespace

Result<SandboxKey> load_sandbox_key(std::string_view pem_text) {
  const auto lines = split_lines(trim_white_space(pem_text));
  if (lines.empty()) return user_error(sentences::kNoKey);
  bool pkcs8 = false;
  if (lines[0] == kPkcs8Begin) pkcs8 = true;
  else if (lines[0] != kPkcs1Begin) return user_error(sentences::kNotPem);
  const std::string_view end_marker = pkcs8 ? kPkcs8End : kPkcs1End;

  // The key's text and bytes only ever sit in wiped buffers of their final size: the lines between the
  // markers are joined into room for the whole text, the bytes decoded straight into theirs.
  SecureBytes base64(pem_text.size());
  std::size_t filled = 0;
  std::size_t i = 1;
  for (; i < lines.size() && lines[i] != end_marker; ++i) {
    const std::string_view line = trim_white_space(lines[i]);
    std::copy(line.begin(), line.end(), base64.data() + filled);
    filled += line.size();
  }
  base64.resize_down(filled);
  if (i == lines.size()) return user_error(sentences::kPemIncomplete);
  if (i + 1 != lines.size()) return user_error(sentences::kPemExtra);

  const auto der = common::base64_decode_secret(base64.view());
  if (!der) return user_error(sentences::kPemInvalid);
  EVP_PKEY* key = decode_der(der->span(), pkcs8);
  if (!key) return user_error(sentences::kKeyUnreadable);
  return SandboxKey(std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free));
}

std::optional<std::vector<std::uint8_t>> SandboxKey::sign(std::string_view input) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_PKEY_CTX* pctx = nullptr;
  if (!ctx || !key_ || EVP_DigestSignInit(ctx.get(), &pctx, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_PADDING) != 1) {
    return std::nullopt;
  }
  std::size_t size = 0;
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  if (EVP_DigestSign(ctx.get(), nullptr, &size, data, input.size()) != 1) return std::nullopt;
  std::vector<std::uint8_t> signature(size);
  if (EVP_DigestSign(ctx.get(), signature.data(), &size, data, input.size()) != 1) return std::nullopt;
  signature.resize(size);
  return signature;
}

}  // namespace tessaryn::ais_sandbox
