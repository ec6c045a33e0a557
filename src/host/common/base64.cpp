/*
 * Turns bytes into base64 text and back, with one encoder and one decoder shared by both
 * alphabets. The public functions only choose alphabet and padding. Decoding goes through a
 * routine that writes into a buffer the caller has sized, so ordinary and secret results differ
 * only in the memory that receives them.
 */
#include "common/base64.h"

#include <array>

namespace tessaryn::common {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::span<const std::uint8_t> in, const char* alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of four: 4 bytes reserve 8 characters. Without padding the text may
  // end up shorter.
  out.reserve((in.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = in.size() - i;
  if (rest == 1) {
    // One byte fills two characters, the second with four zero spare bits: 0xFF becomes "/w", or
    // "/w==" with padding.
    const std::uint32_t v = std::uint32_t{in[i]} << 16;
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    if (pad) out += "==";
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    if (pad) out += '=';
  }
  return out;
}

// Maps each byte value to its 6-bit value, with -1 for characters outside the alphabet.
std::array<std::int8_t, 256> reverse(const char* alphabet) {
  std::array<std::int8_t, 256> r{};
  r.fill(-1);
  for (int i = 0; i < 64; ++i) r[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return r;
}

// The decoded size that `decode_into` needs room for.
std::size_t decoded_room(std::string_view text) { return text.size() / 4 * 3 + 2; }

// Decodes into `out` (room for `decoded_room(text)` bytes) and answers the decoded size.
std::optional<std::size_t> decode_into(std::string_view text, const char* alphabet, bool padded, std::uint8_t* out) {
  static const auto standard = reverse(kStandard);
  static const auto url = reverse(kUrl);
  // Compares addresses, not text, so callers must pass one of the two arrays above.
  const auto& rev = alphabet == kStandard ? standard : url;

  std::size_t body = text.size();
  if (padded) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Strips at most two "=". A third stays in the body and is refused there, since "=" is in
    // neither alphabet.
    if (body > 0 && text[body - 1] == '=') --body;
    if (body > 0 && text[body - 1] == '=' && text.size() - body == 1) --body;
  }
  // A single leftover character carries only 6 bits, too few for a byte.
  if (body % 4 == 1) return std::nullopt;
  if (padded && text.size() - body != (4 - body % 4) % 4) return std::nullopt;

  std::size_t n = 0;
  std::uint32_t acc = 0;
  int bits = 0;
  // The accumulator keeps only bits not yet written. For "QQ" (16, 16) it reaches 1040 with 12
  // bits: 1040 >> 4 writes 65 and leaves 0. "QR" leaves 1 and is refused, so 65 has one spelling.
  for (std::size_t i = 0; i < body; ++i) {
    const std::int8_t v = rev[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out[n++] = static_cast<std::uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  if (acc != 0) return std::nullopt;  // spare bits must be zero
  return n;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text, const char* alphabet, bool padded) {
  // The two extra bytes of room cover an unpadded tail: 43 characters get 10 * 3 + 2 = 32 bytes,
  // exactly what they decode to.
  std::vector<std::uint8_t> out(decoded_room(text));
  const auto n = decode_into(text, alphabet, padded, out.data());
  if (!n) return std::nullopt;
  out.resize(*n);
  return out;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kStandard, true); }
std::string base64url_encode(std::span<const std::uint8_t> bytes) { return encode(bytes, kUrl, false); }
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  return decode(text, kStandard, true);
}
std::optional<std::vector<std::uint8_t>> base64url_decode(std::string_view text) {
  return decode(text, kUrl, false);
}
std::optional<SecureBytes> base64_decode_secret(std::string_view text) {
  SecureBytes out(decoded_room(text));
  const auto n = decode_into(text, kStandard, true, out.data());
  if (!n) return std::nullopt;  // `out` wipes what was decoded so far
  out.resize_down(*n);
  return out;
}

}  // namespace tessaryn::common
