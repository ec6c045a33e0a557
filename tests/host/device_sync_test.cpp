// Device synchronisation without the service: the connection record, the bounded decoder, the pairing
// cryptography, the package, the snapshot and its statistics and differences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/base64.h"
#include "common/crypto.h"
#include "device_sync/pairing_crypto.h"
#include "device_sync/schema_description.h"
#include "device_sync/sync_compare.h"
#include "device_sync/sync_config.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_package.h"
#include "device_sync/sync_snapshot.h"
#include "household_fixture.h"
#include "premium/module_backup.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;

// Turns a result into comparable text. A success becomes "(ok)", so a test that expects a refusal
// prints a readable mismatch when the call succeeds, and error() is read only on failure.
std::string error_of(const auto& r) { return r ? std::string("(ok)") : r.error().message; }

// Builds a snapshot that passes the format and schema comparison, so a test can break just the
// part it is about. The extra records are copied first and the ledger is written last, so it wins
// if extra holds the same key.
std::string snapshot_with(const json& ledger, const json& extra = json::object()) {
  json records = extra;
  // Record values are text, so the ledger is serialised here and then escaped again by the outer
  // dump. A reader has to parse twice to reach a ledger field.
  records[std::string(kLedgerKey)] = ledger.dump();
  return json{{"format", kSnapshotFormat}, {"records", records}, {"schemaHash", sync_schema_hash()}}.dump();
}
// Smallest ledger the snapshot check accepts. The version must stay the integer 1, because 2 and
// 1.0 are both refused further down.
json ledger(json payments = json::array()) {
  return json{{"debts", json::array()}, {"invoices", json::array()}, {"payments", std::move(payments)},
              {"recurring", json::array()}, {"settings", json::object()}, {"version", 1}};
}

// Each call draws a new channel key, so two configs made here cannot open each other's packages.
// Tests that need a matching config copy the first one and change a single field.
Config config_for(std::string channel = std::string(64, 'c')) {
  common::SystemRandom random;
  Config c;
  c.channel_id = std::move(channel);
  c.key = new_channel_key(random);
  c.role = "owner";
  return c;
}

// ---- Connection record.

TEST(DeviceSyncConfig, ReadsDefaultsAndWritesAllEightKeysInOrder) {
  // One input covers three rules: the keys arrive out of order, lastSyncAt, stopped and automatic
  // are absent, and an unknown key is present. The empty baselineHash is accepted as it stands.
  auto c = parse_config(R"({"role":"member","revision":3,"baselineHash":"","key":"k","channelId":"c","extra":1})");
  ASSERT_TRUE(c);
  EXPECT_FALSE(c->last_sync_at);
  EXPECT_FALSE(c->stopped);
  EXPECT_TRUE(c->automatic);
  // The comparison is on text, so key order counts too. An absent lastSyncAt is written back as an
  // explicit null and not left out.
  EXPECT_EQ(serialize_config(*c),
            R"({"channelId":"c","key":"k","baselineHash":"","revision":3,"lastSyncAt":null,"role":"member",)"
            R"("stopped":false,"automatic":true})")
      << "unknown keys are dropped on the next write";
}

TEST(DeviceSyncConfig, UnreadableRecords) {
  // Left without braces and without a revision, so each case can append its own ending and fail
  // for one reason only.
  const std::string base = R"("channelId":"c","key":"k","baselineHash":"","role":"owner")";
  // The type matters as well as the value: 1.0 is a whole number but a JSON float, and 0 is not
  // false. A repeated key is refused outright, where an ordinary parse would quietly keep one of
  // the two revisions.
  for (const auto& [name, text] : std::vector<std::pair<const char*, std::string>>{
           {"negative revision", "{" + base + R"(,"revision":-1})"},
           {"fractional revision", "{" + base + R"(,"revision":1.0})"},
           {"missing revision", "{" + base + "}"},
           {"duplicate key", "{" + base + R"(,"revision":1,"revision":2})"},
           {"text lastSyncAt", "{" + base + R"(,"revision":1,"lastSyncAt":"1"})"},
           {"number stopped", "{" + base + R"(,"revision":1,"stopped":0})"},
           {"not an object", "[]"}}) {
    EXPECT_FALSE(parse_config(text)) << name;
  }
}

TEST(DeviceSyncConfig, LoadRefusesADamagedRecordAndNeedsALink) {
  testing::HouseholdWorld w;
  w.add_household();
  // The owner session writes raw records through the fixture, while the token is what the
  // synchronisation functions receive.
  const auto owner = w.owner_session();
  const auto token = w.install(w.owner_session());
  auto none = load_linked_sync_config(w.state, token);
  EXPECT_EQ(error_of(none), "Koppel deze administratie eerst aan je andere apparaat.");
  // Written straight to the store, because the record has to be unreadable. Only the revision is
  // wrong, and the answer must differ from the one for an account that has no link yet.
  w.write_record(owner, kConfigKey, R"({"channelId":"c","key":"k","baselineHash":"","revision":-4,"role":"owner"})");
  EXPECT_EQ(error_of(load_linked_sync_config(w.state, token)),
            "De lokale synchronisatieverbinding is beschadigd. Je administratie is behouden.");
  // Saving happens on top of the damaged record, which shows that a save does not depend on the
  // old record being readable.
  Config c = config_for();
  ASSERT_TRUE(save_sync_config(w.state, token, c));
  auto back = load_linked_sync_config(w.state, token);
  ASSERT_TRUE(back) << error_of(back);
  EXPECT_EQ(back->key, c.key);
}

TEST(DeviceSyncIds, AreSixtyFourLowerCaseHexAndFresh) {
  common::SystemRandom random;
  const auto a = new_sync_id(random);
  // 32 bytes written as two hex digits each give 64 characters.
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, new_sync_id(random));
  // 32 bytes in base64 take 11 groups of four, so 44 characters. 31 and 33 bytes give 44 as well,
  // so this length alone does not prove the key size.
  EXPECT_EQ(new_channel_key(random).size(), 44u);
}

// ---- Bounded base64.

TEST(DeviceSyncBase64, BoundsAreJudgedBeforeAndAfterDecoding) {
  struct Case {
    const char* name;
    std::string text;
    // Limit in decoded bytes, not in characters of text.
    std::size_t max;
    std::string want;  // empty: accepted
  } cases[] = {
      {"16 chars, 12 bytes", common::base64_encode(std::vector<std::uint8_t>(12, 1)), 12, ""},
      {"20 chars, 15 bytes", common::base64_encode(std::vector<std::uint8_t>(15, 1)), 12,
       "Het beveiligde pakket is te groot."},
      {"24 chars", std::string(24, 'A'), 12, "Het beveiligde pakket is te groot."},
      {"not base64", "@@@@", 12, "Het beveiligde pakket is ongeldig."},
      {"no padding", "AAA", 12, "Het beveiligde pakket is ongeldig."},
      {"689 chars for 512", std::string(689, 'A'), 512, "Het beveiligde pakket is te groot."},
  };
  // The size message wins over the format message: 689 is no multiple of four and could not
  // decode, yet it is reported as too large, so the length is judged first. Twelve bytes make 16
  // characters and pass, while 15 bytes make 20 and are refused.
  for (const auto& c : cases) {
    auto r = decode_base64_bounded(c.text, c.max);
    EXPECT_EQ(r ? std::string() : r.error().message, c.want) << c.name;
  }
  // The maximum is an upper bound and not a required size: nine bytes pass a limit of twelve and
  // come back as nine. A caller that needs an exact length has to check it itself.
  auto nine = decode_base64_bounded(common::base64_encode(std::vector<std::uint8_t>(9, 1)), 12);
  ASSERT_TRUE(nine);
  EXPECT_EQ(nine->size(), 9u);
}

// ---- Pairing.

struct Paired {
  std::string owner_code, member_code;
};

// Plays both devices in one process. Each side combines its own private key with the other's
// public key and its own transcript, and the two check codes come back for comparison. With tamper
// set, only the member's transcript gets a changed request.
Paired pair_up(std::string_view channel, std::string_view request, bool tamper = false) {
  auto owner = new_pairing_key_pair();
  auto member = new_pairing_key_pair();
  // EXPECT and not ASSERT, because ASSERT macros return without a value and so compile only in
  // functions returning void.
  EXPECT_TRUE(owner && member);
  // 65 bytes in base64 are 22 groups of four, so 88 characters. That is the uncompressed point
  // form, which starts with the byte 4.
  EXPECT_EQ(owner->public_key.size(), 88u);
  const std::string owner_public = owner->public_key;
  const std::string member_public = member->public_key;
  // The public keys go in by role, owner first, on both sides. If each device put its own key
  // first, the two transcripts would differ between honest devices.
  const auto t_owner = pairing_transcript(channel, request, owner_public, member_public);
  const auto t_member =
      pairing_transcript(channel, tamper ? std::string(request) + "x" : std::string(request), owner_public, member_public);
  // The private key is moved into the derivation, so a key pair serves for one derivation and a
  // second attempt needs a new pair.
  auto k1 = derive_pair_key(std::move(owner->private_key), member_public, t_owner);
  auto k2 = derive_pair_key(std::move(member->private_key), owner_public, t_member);
  EXPECT_TRUE(k1 && k2) << error_of(k1) << error_of(k2);
  return {pairing_check_code(*k1), pairing_check_code(*k2)};
}

TEST(DeviceSyncPairing, BothSidesShowTheSameCodeUnlessATranscriptPartDiffers) {
  const auto same = pair_up("chan", "req");
  EXPECT_EQ(same.owner_code, same.member_code);
  // Ten hex digits carry 40 bits, short enough for two people to compare by eye.
  EXPECT_EQ(same.owner_code.size(), 10u);
  EXPECT_EQ(same.owner_code.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  // Both derivations still succeed with a changed transcript, as pair_up expects. The difference
  // shows only when the two codes are compared, so that comparison cannot be skipped.
  const auto tampered = pair_up("chan", "req", true);
  EXPECT_NE(tampered.owner_code, tampered.member_code);
}

TEST(DeviceSyncPairing, PeerKeyChecks) {
  auto mine = new_pairing_key_pair();
  ASSERT_TRUE(mine);
  // 33 bytes starting with 2 have the shape of a compressed point. It is refused for its form,
  // with the message about the public key.
  std::vector<std::uint8_t> compressed(33, 2);
  EXPECT_EQ(error_of(derive_pair_key(std::move(mine->private_key), common::base64_encode(compressed), "t")),
            "De openbare apparaatsleutel is ongeldig.");
  // A new pair is needed here because the first private key was moved away above.
  auto other = new_pairing_key_pair();
  // Right length and right first byte, but the coordinates are filler. It therefore gets past the
  // form check and fails in the key agreement, which has its own message.
  std::vector<std::uint8_t> off_curve(65, 7);
  off_curve[0] = 4;
  EXPECT_EQ(error_of(derive_pair_key(std::move(other->private_key), common::base64_encode(off_curve), "t")),
            "De apparaten konden geen veilige verbinding maken.");
}

TEST(DeviceSyncPairing, WrappedKeyOpensOnlyForItsChannelAndPairKey) {
  common::SystemRandom random;
  // Stands for the derived pair key, so wrapping can be tested without running a pairing first.
  SecureBytes key = random.bytes(32);
  const std::string channel_key = new_channel_key(random);
  auto wrapped = wrap_channel_key(random, key, "A", channel_key);
  ASSERT_TRUE(wrapped) << error_of(wrapped);
  auto opened = unwrap_channel_key(&key, "A", *wrapped);
  ASSERT_TRUE(opened) << error_of(opened);
  EXPECT_EQ(*opened, channel_key);
  // The same pair key and the same wrapped data fail under another channel name, so the channel is
  // bound into the wrapping. The message is the one for codes that do not match.
  EXPECT_EQ(error_of(unwrap_channel_key(&key, "B", *wrapped)),
            "De apparaatcodes horen niet bij elkaar. Er wordt niets gekoppeld.");
  // The key is passed by pointer because it may be absent. A null pointer gives a message of its
  // own and is not treated as a wrong key.
  EXPECT_EQ(error_of(unwrap_channel_key(nullptr, "A", *wrapped)), "De apparaatsleutel ontbreekt.");
  // The next cases follow the order of the checks: nonce present, nonce of the right length,
  // ciphertext present, ciphertext within its limit. Each input satisfies the checks before the
  // one it fails.
  EXPECT_EQ(error_of(unwrap_channel_key(&key, "A", json{{"ciphertext", "x"}})), "De pakketbeveiliging ontbreekt.");
  EXPECT_EQ(error_of(unwrap_channel_key(&key, "A", json{{"nonce", common::base64_encode(std::vector<std::uint8_t>(9))}})),
            "De apparaatbevestiging is ongeldig.");
  EXPECT_EQ(error_of(unwrap_channel_key(&key, "A", json{{"nonce", (*wrapped)["nonce"]}})),
            "De beveiligde uitnodiging ontbreekt.");
  // 692 characters would decode to 519 bytes. The text is well-formed base64, so size is the only
  // reason to refuse it.
  EXPECT_EQ(error_of(unwrap_channel_key(&key, "A", json{{"nonce", (*wrapped)["nonce"]}, {"ciphertext", std::string(692, 'A')}})),
            "Het beveiligde pakket is te groot.");
}

TEST(DeviceSyncPairing, InvitationPlaintextRules) {
  common::SystemRandom random;
  const std::string good = new_channel_key(random);
  // 31 bytes also encode to 44 characters, just like a real key, so the fault shows only after
  // decoding.
  const std::string short_key = common::base64_encode(std::vector<std::uint8_t>(31, 1));
  struct Case {
    std::string text, want;
  } cases[] = {
      {json{{"key", good}}.dump(), ""},
      {"[1]", "De beveiligde uitnodiging is ongeldig."},
      {"nope", "De beveiligde uitnodiging is ongeldig."},
      {json{{"key", good}, {"note", "x"}}.dump(), "De beveiligde uitnodiging bevat onbekende velden."},
      {json{{"key", 5}}.dump(), "De administratiesleutel ontbreekt."},
      {json{{"key", short_key}}.dump(), "De administratiesleutel is ongeldig."},
  };
  // An extra field is refused even next to a good key, unlike the connection record, where unknown
  // keys are dropped. A key that is not text counts as missing, and a key of the wrong length as
  // invalid.
  for (const auto& c : cases) {
    auto r = open_invitation_plaintext(c.text);
    EXPECT_EQ(r ? std::string() : r.error().message, c.want) << c.text;
  }
}

// ---- Package.

TEST(DeviceSyncPackage, SealsAndOpensWithFreshNoncesEachTime) {
  common::SystemRandom random;
  const Config c = config_for();
  const std::string snap = snapshot_with(ledger());
  // Both calls get identical input, so differences between the two results come from the random
  // source.
  auto a = seal_sync_package(random, c, 5, snap, "commit-a");
  auto b = seal_sync_package(random, c, 5, snap, "commit-a");
  ASSERT_TRUE(a && b) << error_of(a);
  EXPECT_NE(a->manifest["nonce"], b->manifest["nonce"]);
  // The chunks entry follows the encrypted bytes, so it changes with the nonce even though the
  // snapshot is the same.
  EXPECT_NE(a->manifest["chunks"], b->manifest["chunks"]);
  EXPECT_EQ(a->manifest["format"], "TessarynSync/2");
  // The count covers the sealed bytes, including the 16-byte tag at the end.
  EXPECT_EQ(a->manifest["bytes"], a->bytes.size());
  auto opened = open_sync_package(c, a->manifest, a->bytes, "commit-a");
  ASSERT_TRUE(opened) << error_of(opened);
  EXPECT_EQ(*opened, snap);

  // Inside the seal: one gzip member without name, time 0, extra flags 4 (fastest), operating system 255.
  auto key = channel_cipher(c.key);
  ASSERT_TRUE(key);
  const auto nonce = common::base64_decode((*a).manifest["nonce"].get<std::string>());
  // Must be rebuilt from the same channel and the same revision 5 used for sealing. With another
  // value the tag does not verify and the decryption below fails.
  const std::string aad = package_associated_data(c.channel_id, 5);
  // The last 16 bytes are the GCM tag. GCM does not pad, so the remaining length is also the
  // length of the decrypted gzip data.
  const std::size_t body = a->bytes.size() - 16;
  std::vector<std::uint8_t> packed(body);
  ASSERT_TRUE(common::aes256gcm_decrypt(key->span(), *nonce,
                                        {reinterpret_cast<const std::uint8_t*>(aad.data()), aad.size()},
                                        std::span<const std::uint8_t>(a->bytes.data(), body),
                                        std::span<const std::uint8_t, 16>(a->bytes.data() + body, 16), packed));
  // A gzip header is ten bytes long, so this guards the indexing below.
  ASSERT_GE(packed.size(), 10u);
  EXPECT_EQ(packed[0], 0x1f);
  EXPECT_EQ(packed[1], 0x8b);
  EXPECT_EQ(packed[3], 0) << "no name, comment or extra field";
  // The OR of the four bytes is zero only if each of them is zero. A real time here would make the
  // packed data depend on the moment of sealing.
  EXPECT_EQ(packed[4] | packed[5] | packed[6] | packed[7], 0) << "time 0";
  EXPECT_EQ(packed[8], 4);
  EXPECT_EQ(packed[9], 255);
}

TEST(DeviceSyncPackage, OpeningRefusals) {
  common::SystemRandom random;
  const Config c = config_for();
  const std::string snap = snapshot_with(ledger());
  auto sealed = seal_sync_package(random, c, 5, snap, "commit-a");
  ASSERT_TRUE(sealed);
  const json m = sealed->manifest;
  // Returns a copy of the good manifest with one field replaced, or removed when the value is the
  // discarded marker. The original stays intact for the other cases.
  auto with = [&](const char* key, json value) {
    json copy = m;
    if (value.is_discarded())
      copy.erase(key);
    else
      copy[key] = std::move(value);
    return copy;
  };
  const json gone(json::value_t::discarded);
  Config other_channel = c;
  other_channel.channel_id = std::string(64, 'd');
  Config short_key = c;
  // Valid base64 of 31 bytes, so the refusal is about the key length and not about the encoding.
  short_key.key = common::base64_encode(std::vector<std::uint8_t>(31, 1));
  struct Case {
    const char* name;
    Config config;
    json manifest;
    std::vector<std::uint8_t> bytes;
    std::string commit;
    std::string want;
  } cases[] = {
      {"manifest not an object", c, json::array(), sealed->bytes, "commit-a", "De synchronisatieversie ontbreekt."},
      {"negative revision", c, with("revision", -1), sealed->bytes, "commit-a", "De synchronisatieversie ontbreekt."},
      {"other format", c, with("format", "TessarynSync/1"), sealed->bytes, "commit-a",
       "Het synchronisatiepakket is ongeldig of hoort bij een andere versie."},
      {"other schema", c, with("schemaHash", std::string(64, '0')), sealed->bytes, "commit-a",
       "Het synchronisatiepakket is ongeldig of hoort bij een andere versie."},
      {"byte count off by one", c, with("bytes", sealed->bytes.size() + 1), sealed->bytes, "commit-a",
       "Het synchronisatiepakket is ongeldig of hoort bij een andere versie."},
      {"no nonce", c, with("nonce", gone), sealed->bytes, "commit-a", "De pakketbeveiliging ontbreekt."},
      {"nine-byte nonce", c, with("nonce", common::base64_encode(std::vector<std::uint8_t>(9))), sealed->bytes,
       "commit-a", "Ongeldige pakketbeveiliging."},
      {"31-byte key", short_key, m, sealed->bytes, "commit-a", "De administratiesleutel is ongeldig."},
      {"other revision", c, with("revision", 6), sealed->bytes, "commit-a",
       "De synchronisatiecontrole is mislukt. Dit pakket is gewijzigd of hoort bij een andere administratie. Er wordt "
       "niets overschreven."},
      {"other channel", other_channel, m, sealed->bytes, "commit-a",
       "De synchronisatiecontrole is mislukt. Dit pakket is gewijzigd of hoort bij een andere administratie. Er wordt "
       "niets overschreven."},
      {"other commit id", c, m, sealed->bytes, "commit-b", "Het wijzigingsnummer van de administratie is ongeldig."},
  };
  // Revision 6 and the other channel are well-formed, so they pass the field checks and fail only
  // at the seal, which was made for revision 5 and channel c. The wrong commit id has a message of
  // its own, apart from the seal failure.
  for (const auto& x : cases) {
    auto r = open_sync_package(x.config, x.manifest, x.bytes, x.commit);
    EXPECT_EQ(error_of(r), x.want) << x.name;
  }
  auto flipped = sealed->bytes;
  // One changed bit leaves the byte count as it was, so the package gets past the manifest
  // comparison and is caught by the seal.
  flipped[3] ^= 1;
  EXPECT_EQ(error_of(open_sync_package(c, m, flipped, "commit-a")),
            "De synchronisatiecontrole is mislukt. Dit pakket is gewijzigd of hoort bij een andere administratie. Er "
            "wordt niets overschreven.");
}

TEST(DeviceSyncPackage, ChunksAreOneMebibyteWithAShortLastOne) {
  // 1,048,576 is 1024 times 1024. Exactly that many bytes give one chunk with no empty one after
  // it, and one byte more gives a second chunk of a single byte.
  std::vector<std::uint8_t> exact(1'048'576, 1), one_more(1'048'577, 1);
  EXPECT_EQ(package_chunks(exact).size(), 1u);
  const auto two = package_chunks(one_more);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1].size(), 1u);
  // No bytes give no chunks, not one empty chunk.
  EXPECT_TRUE(package_chunks({}).empty());
}

// ---- Snapshot check.

TEST(DeviceSyncSnapshotCheck, RefusesEachBrokenPart) {
  json v2 = ledger();
  v2["version"] = 2;
  json no_payments = ledger();
  no_payments.erase("payments");
  // In this JSON library 1.0 compares equal to 1, so a check on the value alone would let this
  // through. The number type has to be looked at too.
  json float_version = ledger();
  float_version["version"] = 1.0;
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {
      {"not JSON", "{", "Het ontvangen administratiepakket is ongeldig."},
      {"other schema", json{{"format", kSnapshotFormat}, {"records", json::object()}, {"schemaHash", "x"}}.dump(),
       "Werk beide apparaten bij naar dezelfde versie. Een andere rekenversie wordt niet overgenomen."},
      {"array", "[]", "Werk beide apparaten bij naar dezelfde versie. Een andere rekenversie wordt niet overgenomen."},
      {"record not text",
       json{{"format", kSnapshotFormat}, {"records", {{"a", 1}}}, {"schemaHash", sync_schema_hash()}}.dump(),
       "De synchronisatierecords zijn ongeldig."},
      {"no ledger", json{{"format", kSnapshotFormat}, {"records", json::object()}, {"schemaHash", sync_schema_hash()}}.dump(),
       "De administratie ontbreekt of is te groot."},
      {"version 2", snapshot_with(v2), "De ontvangen administratie is onvolledig. Er wordt niets overschreven."},
      {"version 1.0", snapshot_with(float_version), "De ontvangen administratie is onvolledig. Er wordt niets overschreven."},
      {"no payments", snapshot_with(no_payments), "De ontvangen administratie is onvolledig. Er wordt niets overschreven."},
      {"unknown record key", snapshot_with(ledger(), {{"stray", "x"}}), "Deze back-up bevat een onbekende opslagsleutel."},
      {"module breaking its record", snapshot_with(ledger(), {{"__premium_jaarplanner_v1", "{\"revision\":-1}"}}),
       "Een modulerecord bevat ongeldige gegevens."},
      {"document without index entry",
       snapshot_with(ledger(), {{"__premium_doc_0f8fad5b-d9cb-469f-a165-70867728950e", "AAAA"}}),
       "De documentenback-up is te groot of onvolledig."},
  };
  // The messages separate three levels: text that does not parse, valid JSON with the wrong format
  // or schema, and a matching snapshot with broken records. An array therefore gets the version
  // message, not the one for unreadable text.
  for (const auto& c : cases) EXPECT_EQ(error_of(check_sync_snapshot(c.text)), c.want) << c.name;
}

TEST(DeviceSyncSnapshotCheck, SizeLimitIsInclusive) {
  // Spaces are not valid JSON, so at exactly the limit the parse error proves that the size check
  // let the text through. One more byte changes the answer to the size message.
  std::string exact(kMaxSnapshotBytes, ' ');
  EXPECT_EQ(error_of(check_sync_snapshot(exact)), "Het ontvangen administratiepakket is ongeldig.");
  exact.push_back(' ');
  EXPECT_EQ(error_of(check_sync_snapshot(exact)),
            "De administratie met documenten is groter dan de synchronisatielimiet van 96 MB. Er is niets overschreven.");
}

// ---- Snapshot from the store.

class DeviceSyncSnapshotBuild : public ::testing::Test {
 protected:
  DeviceSyncSnapshotBuild() {
    w.add_household();
    owner = w.owner_session();
    token = w.install(w.owner_session());
  }
  // Records a failure and then returns an empty string, since a helper with a return value cannot
  // use ASSERT.
  std::string build() {
    auto s = local_sync_snapshot(w.state, token);
    EXPECT_TRUE(s) << error_of(s);
    return s ? *s : std::string();
  }
  // Declared first, so it is built before the session and the token and destroyed after them.
  testing::HouseholdWorld w;
  vault::Session owner;
  std::string token;
};

TEST_F(DeviceSyncSnapshotBuild, EmptyAccountHoldsOnlyTheEmptyLedger) {
  const json s = json::parse(build());
  EXPECT_EQ(s["format"], "TessarynSnapshot/1");
  // The test writes no record itself, so the snapshot has to supply an empty ledger where none is
  // stored.
  ASSERT_EQ(s["records"].size(), 1u);
  const json l = json::parse(s["records"][std::string(kLedgerKey)].get<std::string>());
  EXPECT_EQ(l["version"], 1);
  EXPECT_TRUE(l["payments"].is_array());
}

TEST_F(DeviceSyncSnapshotBuild, CanonicalWhateverTheStoredSpellingAndModuleRevision) {
  w.write_record(owner, kLedgerKey, ledger().dump());
  w.write_record(owner, "__premium_jaarplanner_v1", R"({"data":{},"revision":3})");
  const std::string first = build();
  // The same ledger with other spacing and another key order. The module record below also swaps
  // its keys and moves from revision 3 to 9, and still the snapshot must match byte for byte, or
  // equal content would look like a change.
  w.write_record(owner, kLedgerKey,
                 "{ \"version\": 1, \"settings\": {}, \"recurring\": [], \"payments\": [], \"invoices\": [], \"debts\": [] }");
  w.write_record(owner, "__premium_jaarplanner_v1", R"({"revision":9,"data":{}})");
  EXPECT_EQ(build(), first);
  // The backslashes are literal: the module record is JSON text inside JSON. Revision 0 stands in
  // the snapshot in place of the stored 3 or 9.
  EXPECT_NE(first.find(R"(\"revision\":0)"), std::string::npos) << first;
}

TEST_F(DeviceSyncSnapshotBuild, ListedDocumentMustBeStored) {
  // A well-formed id whose body was not written. Each later write replaces the index, so the
  // refusals go from a missing body to a bad id, an absent id and an index that is not a list.
  w.write_record(owner, "__premium_documents_v1", R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"}])");
  EXPECT_EQ(error_of(local_sync_snapshot(w.state, token)), "Een kluisdocument ontbreekt.");
  w.write_record(owner, "__premium_documents_v1", R"([{"id":"nope"}])");
  EXPECT_EQ(error_of(local_sync_snapshot(w.state, token)), "Een documentnummer is ongeldig.");
  w.write_record(owner, "__premium_documents_v1", R"([{"name":"x"}])");
  EXPECT_EQ(error_of(local_sync_snapshot(w.state, token)), "Een documentnummer ontbreekt.");
  w.write_record(owner, "__premium_documents_v1", R"({})");
  EXPECT_EQ(error_of(local_sync_snapshot(w.state, token)), "De documentenindex is ongeldig.");
  // Puts back a valid, empty index, so the next refusal can come only from the module record.
  w.write_record(owner, "__premium_documents_v1", R"([])");
  w.write_record(owner, "__premium_jaarplanner_v1", R"([1])");
  EXPECT_EQ(error_of(local_sync_snapshot(w.state, token)), "De modulegegevens zijn ongeldig.");
}

TEST_F(DeviceSyncSnapshotBuild, DocumentBodiesAreReadUnderTheVaultsKeyWhateverTheIndexSpelling) {
  // A restored module backup may spell the ids of its index in any of the four UUID forms, in either case;
  // the vault keeps every body under the lowercase hyphenated form.
  struct Document {
    // Doubles as the document's text and file name, so every body is different and a mix-up
    // between two documents would be noticed.
    const char* spelling;
    std::string id;
    std::string canonical;
  } documents[] = {
      {"lowercase", "0f8fad5b-d9cb-469f-a165-70867728950e", "0f8fad5b-d9cb-469f-a165-70867728950e"},
      {"capitals", "7C9E6679-7425-40DE-944B-E07FC1F90AE7", "7c9e6679-7425-40de-944b-e07fc1f90ae7"},
      {"braces", "{16FD2706-8BAF-433B-82EB-8C7FADA847DA}", "16fd2706-8baf-433b-82eb-8c7fada847da"},
      {"urn", "urn:uuid:886313e1-3b8a-4372-9b90-0c9aee199e5d", "886313e1-3b8a-4372-9b90-0c9aee199e5d"},
      {"plain hex", "A9B8C7D6E5F44321B0A9F8E7D6C5B4A3", "a9b8c7d6-e5f4-4321-b0a9-f8e7d6c5b4a3"},
  };
  const auto base64 = [](std::string_view text) {
    return common::base64_encode({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  };
  json index = json::array();
  json backup = {{"format", "tessaryn-modulebackup"}, {"version", 1}, {"records", json::object()}};
  for (const auto& d : documents) {
    const std::string body = base64(d.spelling);
    // The index keeps the id as spelled, while the body below goes under the canonical form. The
    // size is that of the decoded text: "urn" is 3 bytes, stored as "dXJu".
    index.push_back({{"id", d.id}, {"mime", "text/plain"}, {"name", std::string(d.spelling) + ".txt"},
                     {"size", std::string_view(d.spelling).size()}, {"text", d.spelling}});
    backup["records"]["__premium_doc_" + d.canonical] = body;
  }
  backup["records"]["__premium_documents_v1"] = index.dump();
  auto restored = premium::validate_module_backup(backup);
  ASSERT_TRUE(restored) << restored.error().message;
  // Stores what the validation returned and not the backup itself, so the snapshot is built from
  // records as a restore would deliver them.
  for (const auto& [key, text] : *restored) w.write_record(owner, key, text);

  const json snapshot = json::parse(build());
  ASSERT_TRUE(snapshot.is_object()) << "the snapshot builds";
  const auto& records = snapshot["records"];
  for (const auto& d : documents) {
    ASSERT_TRUE(records.contains("__premium_doc_" + d.canonical)) << d.spelling;
    EXPECT_EQ(records["__premium_doc_" + d.canonical], base64(d.spelling)) << d.spelling;
  }
  EXPECT_EQ(records["__premium_documents_v1"], index.dump()) << "the index is carried as stored";
  // One ledger, one index and five documents make seven records, so no body is carried twice under
  // two spellings.
  EXPECT_EQ(records.size(), 1u + 1u + std::size(documents));
}

// ---- Schema hash.

TEST(DeviceSyncSchema, TheHashIsDerivedFromTheEngineSourcesItNames) {
  const json description = json::parse(generated::kSchemaDescription);
  EXPECT_EQ(description["protocol"], 2);
  EXPECT_EQ(description["snapshot"], 1);
  const std::vector<std::string> names = description["files"];
  EXPECT_EQ(names, (std::vector<std::string>{"finance-engine", "family-engine", "cashflow-engine", "all-payments-engine",
                                             "payoff-planner", "funding-pots-engine", "payment-plan-review",
                                             "bank-balance-engine", "storage", "premium-engine"}));
  // The two lists are paired by position, so equal length is required before the loop indexes one
  // with the other.
  ASSERT_EQ(generated::kSchemaSources.size(), names.size());
  // Recomputed from the sources as they are now: a stale or hand-made hash does not match.
  std::string lines = "TessarynSchema/2\n";
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Reads the source tree through a path fixed at build time, so the test needs those sources
    // present when it runs.
    const std::filesystem::path file = std::filesystem::path(TESSARYN_SOURCE_DIR) / generated::kSchemaSources[i];
    // Binary mode keeps the platform from translating line ends, so the same bytes are hashed
    // everywhere.
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Drops the carriage return of each CRLF pair, so a checkout with Windows line ends gives the
    // same hash. A carriage return on its own stays in.
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    // One line per source, name first and then its hash, in the order of the description.
    // Reordering the names would change the final hash even with unchanged sources.
    lines += names[i] + " " + sha256_hex(text) + "\n";
  }
  EXPECT_EQ(sync_schema_hash(), sha256_hex(lines));
  EXPECT_EQ(description["hash"], sync_schema_hash());
}

// ---- Statistics and differences.

TEST(DeviceSyncCompare, StatisticsCountAndListTheLatestPaymentsLastFirst) {
  // The bare 7 is not an object but still counts as a payment. In the list it appears with three
  // nulls, and it comes first because it stands last in the array.
  json l = ledger(json::array({json{{"date", "2024-01-01"}, {"amount", 1}, {"eventName", "a"}},
                               json{{"date", "2024-01-02"}, {"amount", 2}}, 7}));
  // The income entry is counted twice: once as income and once among the two recurring entries.
  l["recurring"] = json::array({json{{"kind", "income"}}, json{{"kind", "expense"}}});
  auto s = snapshot_statistics(snapshot_with(l));
  ASSERT_TRUE(s) << error_of(s);
  EXPECT_EQ((*s)["income"], 1);
  EXPECT_EQ((*s)["recurring"], 2);
  EXPECT_EQ((*s)["payments"], 3);
  EXPECT_EQ((*s)["bankTransactions"], 0);
  EXPECT_EQ((*s)["moduleRecords"], 0);
  EXPECT_EQ((*s)["latestPayments"].dump(),
            R"([{"amount":null,"date":null,"name":null},{"amount":2,"date":"2024-01-02","name":null},)"
            R"({"amount":1,"date":"2024-01-01","name":"a"}])");
  auto none = snapshot_statistics(snapshot_with(ledger()));
  EXPECT_EQ((*none)["latestPayments"], json::array());
}

TEST(DeviceSyncCompare, IdenticalSnapshotsHaveNoDifferences) {
  auto d = snapshot_differences(snapshot_with(ledger()), snapshot_with(ledger()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->dump(), R"({"items":[],"shown":0,"total":0})");
}

TEST(DeviceSyncCompare, ListIsCappedButEveryDifferenceCounts) {
  json mine = json::array(), theirs = json::array();
  // Equal ids with different amounts give 150 differences, and the setting added below makes 151.
  // The total must count beyond the 100 items that are listed, or the user would see too small a
  // number.
  for (int i = 0; i < 150; ++i) {
    mine.push_back(json{{"id", "p" + std::to_string(i)}, {"amount", 1}});
    theirs.push_back(json{{"id", "p" + std::to_string(i)}, {"amount", 2}});
  }
  json remote = ledger(theirs);
  remote["settings"] = json{{"x", 1}};
  auto d = snapshot_differences(snapshot_with(ledger(mine)), snapshot_with(remote));
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["total"], 151);
  EXPECT_EQ((*d)["shown"], 100);
}

TEST(DeviceSyncCompare, ItemsNameFieldsAndValues) {
  json local = ledger(json::array({json{{"id", "a"}, {"amount", 10}, {"eventName", "Huur"}}}));
  // 10 and 10.0 count as different although they are numerically equal, and both spellings are
  // kept in the item. The equal eventName is left out of the fields and serves only as the item's
  // name.
  json remote = ledger(json::array({json{{"id", "a"}, {"amount", 10.0}, {"eventName", "Huur"}},
                                    json{{"id", "b"}, {"amount", 5}, {"note", std::string(2000, 'x')}}}));
  const std::string doc = "__premium_doc_0f8fad5b-d9cb-469f-a165-70867728950e";
  // The document has no index entry, which the snapshot check would refuse. The comparison still
  // handles it and reports the body as present or absent, without its content.
  auto d = snapshot_differences(snapshot_with(local, {{doc, "AAAA"}}), snapshot_with(remote));
  ASSERT_TRUE(d) << error_of(d);
  const auto& items = (*d)["items"];
  ASSERT_EQ(items.size(), 3u) << d->dump();
  EXPECT_EQ(items[0].dump(),
            R"({"fields":[{"field":"amount","local":10,"remote":10.0}],"name":"Huur","section":"Betalingen"})");
  // An entry without an eventName gets this general name. It exists only in the received ledger,
  // so its local values are null.
  EXPECT_EQ(items[1]["name"], "Post");
  EXPECT_EQ(items[1]["fields"][0].dump(), R"({"field":"amount","local":null,"remote":5})");
  // Long values are cut to 500 characters of their JSON text. The opening quote takes one, leaving
  // 499 of the 2000, and the closing quote falls away. The note has index 2 because fields come in
  // alphabetical order: amount, id, note.
  EXPECT_EQ(items[1]["fields"][2]["remote"].get<std::string>(), "\"" + std::string(499, 'x'));
  EXPECT_EQ(items[2].dump(),
            R"({"fields":[{"field":"inhoud","local":"Aanwezig / lokale versie","remote":"Niet aanwezig"}],)"
            R"("name":"Documentbestand","section":"Modules en documenten"})");
}

TEST(DeviceSyncCompare, EntriesWithoutIdsMatchByPosition) {
  json a = ledger();
  a["recurring"] = json::array({json{{"name", "x"}}, json{{"name", "y"}}});
  json b = ledger();
  // One entry is inserted at the front, but without ids the lists are compared place by place: x
  // against new, y against x, and nothing against y. That makes three differences instead of one.
  b["recurring"] = json::array({json{{"name", "new"}}, json{{"name", "x"}}, json{{"name", "y"}}});
  auto d = snapshot_differences(snapshot_with(a), snapshot_with(b));
  ASSERT_TRUE(d);
  EXPECT_EQ((*d)["total"], 3);
  EXPECT_EQ((*d)["items"][0]["section"], "Vaste lasten en inkomsten");
  // The message tells which side is at fault: the first argument is the local state, the second
  // the received one.
  EXPECT_EQ(error_of(snapshot_differences("{", snapshot_with(b))), "De lokale stand is ongeldig.");
  EXPECT_EQ(error_of(snapshot_differences(snapshot_with(a), "{}")), "De ontvangen administratie ontbreekt.");
}

}  // namespace
}  // namespace tessaryn::device_sync
