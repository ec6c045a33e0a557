/*
 * Reads, writes and deletes the text records of the session's scope account. A stored body has two
 * layers, a sealed blob under the account's data key and the user protection around it. Writing
 * builds both in one buffer, and reading takes both off within one string. Sealing and opening use
 * the same associated data, made from the scope id and the record key, so a body copied to another
 * row does not open there. Errors from either layer are passed on unchanged, while database
 * failures get a sentence of their own.
 */
#include "vault/record_store.h"

#include <cstring>
#include <memory>

#include "common/clock.h"
#include "vault/associated_data.h"
#include "vault/sealed_blob.h"
#include "vault/sentences.h"

namespace tessaryn::vault {
namespace {

UserError sentence(std::string_view s) { return user_error(std::string(s)); }

constexpr std::string_view kRecordDeleteFailed = "Verwijderen is niet gelukt.";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Room for ciphertext: no zero fill, since every byte is written by the cipher before anyone reads it.
struct RawBuffer {
  // `new std::uint8_t[n]` leaves the bytes uninitialised; std::make_unique would zero them.
  explicit RawBuffer(std::size_t n) : data(new std::uint8_t[n]), size(n) {}
  std::span<std::uint8_t> span() { return {data.get(), size}; }
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size;
};

}  // namespace

// Walks the text one sequence at a time, decoding each multi-byte one so that its value can be
// checked as well as its shape.
bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Plain ASCII eight bytes at a time: administrations are mostly that.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // A set high bit in any of the eight bytes means non-ASCII. The code below then takes one
      // character, and the outer loop tries the fast path again.
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    // ASCII text whose length is a multiple of 8 is used up by the loop above; reading *p would
    // then run past the end.
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // 80 to BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 upwards
    // lies past U+10FFFF. None of them may lead a sequence.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (static_cast<std::size_t>(end - p) < len) return false;
    for (std::size_t i = 1; i < len; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
      // sign.
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // E0 80 80 decodes to 0, an overlong form, and ED A0 80 to the surrogate D800. Two-byte forms
    // need no check, since the lowest lead, C2, already gives 0x80.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    p += len;
  }
  return true;
}

Result<std::optional<std::string>> read_profile_record(VaultState& vault, const Session& session,
                                                       std::string_view key) {
  auto stmt = vault.connection.prepare("SELECT body FROM profile_records WHERE profile_id=? AND key=?");
  if (!stmt) return sentence(sentences::kRecordReadFailed);
  if (!stmt->bind_text(1, session.scope.id).ok() || !stmt->bind_text(2, key).ok())
    return sentence(sentences::kRecordReadFailed);
  auto row = stmt->step();
  if (!row) return sentence(sentences::kRecordReadFailed);
  if (!*row) return std::optional<std::string>();

  // One buffer for both layers: the outer layer comes off straight from SQLite's buffer into the result,
  // the sealed blob beneath it opens in place, and the text then moves to the front.
  const auto body = stmt->column_blob(0);
  // This also guards the unsigned subtractions below, which would wrap round to huge sizes for a
  // shorter body.
  if (body.size() < platform::kProtectionOverhead + kSealedBlobOverhead) {
    // Too short for a record: let each layer refuse it with its own sentence.
    auto outer = vault.services.protection.unprotect(body);
    if (!outer) return outer.error();
    if (auto form = check_blob_form(outer->span()); !form) return form.error();
    return sentence(sentences::kBlobInvalid);
  }
  std::string text(body.size() - platform::kProtectionOverhead, '\0');
  // A view into `text`, which must not be resized until the blob has been opened.
  const auto sealed = std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
  if (auto r = vault.services.protection.unprotect_into(body, sealed); !r) return r.error();
  if (auto form = check_blob_form(sealed); !form) return form.error();
  const std::size_t n = sealed.size() - kSealedBlobOverhead;
  // The output span starts at the blob's body within the same buffer, so the text replaces its own
  // ciphertext.
  if (auto r = open_blob_into(session.data_key.span(), sealed, record_aad(session.scope.id, key),
                              sealed.subspan(kSealedBlobBodyOffset, n));
      !r)
    return r.error();
  // The order matters: erasing the header first puts the text at the front, and the resize then
  // drops what follows it. The other way round would cut off the end of the text.
  text.erase(0, kSealedBlobBodyOffset);
  text.resize(n);
  if (!is_valid_utf8(text)) return sentence(sentences::kRecordNotText);
  return std::optional<std::string>(std::move(text));
}

Result<void> write_profile_record(VaultState& vault, const Session& session, std::string_view key,
                                  std::string_view text) {
  // The limit counts bytes, not characters, and a text of exactly that size is accepted.
  if (text.size() > kMaxRecordBytes) return sentence(sentences::kRecordTooLarge);

  // Both layers are written into one buffer: the sealed blob lands where the protection expects its
  // input, and the protection then encrypts it in place.
  const std::size_t sealed_size = text.size() + kSealedBlobOverhead;
  RawBuffer body(platform::UserProtection::protected_size(sealed_size));
  const auto sealed = body.span().subspan(platform::kProtectionBodyOffset, sealed_size);
  if (auto r = seal_blob_into(vault.services.random, session.data_key.span(), bytes_of(text),
                              record_aad(session.scope.id, key), sealed);
      !r)
    return r.error();
  // `sealed` lies inside `body`, so input and output overlap at the offset the protection expects.
  // The database is touched only after both layers have succeeded.
  if (auto r = vault.services.protection.protect_into(sealed, body.span()); !r) return r.error();

  const std::int64_t now = common::unix_now(vault.services.clock);
  // The conflict target is the table's primary key, so each profile and key pair keeps one row,
  // whose body and time are replaced together.
  auto stmt = vault.connection.prepare(
      "INSERT INTO profile_records(profile_id,key,body,updated_at) VALUES(?,?,?,?) "
      "ON CONFLICT(profile_id,key) DO UPDATE SET body=excluded.body,updated_at=excluded.updated_at");
  if (!stmt) return sentence(sentences::kRecordWriteFailed);
  if (!stmt->bind_text(1, session.scope.id).ok() || !stmt->bind_text(2, key).ok() ||
      !stmt->bind_blob(3, body.span()).ok() || !stmt->bind_int64(4, now).ok())
    return sentence(sentences::kRecordWriteFailed);
  if (auto done = stmt->step(); !done) return sentence(sentences::kRecordWriteFailed);
  return {};
}

Result<void> delete_profile_record(VaultState& vault, const Session& session, std::string_view key) {
  auto stmt = vault.connection.prepare("DELETE FROM profile_records WHERE profile_id=? AND key=?");
  if (!stmt) return sentence(kRecordDeleteFailed);
  if (!stmt->bind_text(1, session.scope.id).ok() || !stmt->bind_text(2, key).ok())
    return sentence(kRecordDeleteFailed);
  // The number of deleted rows is not looked at, which is why a missing key counts as success.
  if (auto done = stmt->step(); !done) return sentence(kRecordDeleteFailed);
  return {};
}

}  // namespace tessaryn::vault
