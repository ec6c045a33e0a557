// The password-sealed file and the rules around a backup's contents, password and file names.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

#include "backup/backup_rules.h"
#include "backup/backup_sentences.h"
#include "backup/sealed_file.h"
#include "common/crypto.h"
#include "common/random.h"
#include "vault/key_derivation.h"

namespace tessaryn::backup {
namespace {

namespace s = sentences;

// The span borrows the text without copying it, so the text must outlive the call it is passed to.
// A C string arrives through string_view, which leaves its terminating zero out of the span.
std::span<const std::uint8_t> bytes_of(std::string_view t) {
  return {reinterpret_cast<const std::uint8_t*>(t.data()), t.size()};
}

// Keyed BLAKE2b instead of Argon2id: deterministic and cheap. Can be told to refuse or to hand back a
// key of the wrong size.
class CheapDerivation final : public vault::KeyDerivation {
 public:
  // The password is hashed as the message and the salt as the BLAKE2b key, so changing either one
  // gives another key. Without the salt in the hash, a flipped salt byte would be noticed only
  // through the associated data.
  Result<SecureBytes> derive(std::span<const std::uint8_t> credential,
                             std::span<const std::uint8_t> salt) const override {
    if (refuse) return user_error("refused");
    SecureBytes key(key_size);
    crypto_generichash(key.data(), key.size(), credential.data(), credential.size(), salt.data(), salt.size());
    return key;
  }
  // Both settings are read again at each derivation, so a test can seal with a working key and
  // then change them before opening the same file.
  bool refuse = false;
  std::size_t key_size = 32;
};

// 67 bytes long, so sealing it gives a file of 67 + 65 = 132 bytes.
constexpr const char* kLedger = R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":[]})";
constexpr const char* kPassword = "een lang back-upwachtwoord";

struct BackupSealedFile : ::testing::Test {
  BackupSealedFile() {
    // sodium_init returns 1 when the library is already initialised, which is the normal case from
    // the second test on because the fixture is built anew for each test. Only a negative value is
    // a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
  }
  // A failed seal is recorded as a test failure and comes back as an empty vector, since ASSERT
  // cannot be used in a function that returns a value. Callers that index into the file must check
  // its size first.
  std::vector<std::uint8_t> seal(std::string_view plaintext = kLedger, const char* password = kPassword) {
    auto file = seal_file(backup_file_format(), kdf, random, bytes_of(password), bytes_of(plaintext));
    EXPECT_TRUE(file) << file.error().message;
    return file ? std::move(file).value() : std::vector<std::uint8_t>();
  }
  // Folds both outcomes into one string that a test can compare directly. The "ok:" prefix keeps
  // opened text apart from an error sentence, even when that text is empty.
  std::string open(const std::vector<std::uint8_t>& file, const char* password = kPassword) {
    auto text = open_sealed_file(backup_file_format(), kdf, bytes_of(password), file);
    return text ? "ok:" + std::string(text->view()) : text.error().message;
  }
  CheapDerivation kdf;
  common::SystemRandom random;
};

TEST_F(BackupSealedFile, WritesTheLayoutAndOpensAgain) {
  const std::string ledger = kLedger;
  const auto file = seal(ledger);
  // 65 is the fixed overhead: magic 16, version 1, salt 16, nonce 12, length 4 and tag 16. This
  // has to be an ASSERT, because the checks below read at fixed offsets.
  ASSERT_EQ(file.size(), ledger.size() + 65);
  const std::uint8_t magic[16] = {'T', 'E', 'S', 'S', 'A', 'R', 'Y', 'N', '-', 'B', 'A', 'C', 'K', 'U', 'P', 0};
  EXPECT_TRUE(std::equal(std::begin(magic), std::end(magic), file.begin()));
  EXPECT_EQ(file[16], 1);
  const auto n = static_cast<std::uint32_t>(ledger.size());
  // The plaintext length is stored with its highest byte first. For the 67-byte ledger the four
  // bytes are 0, 0, 0, 67.
  EXPECT_EQ(file[45], n >> 24);
  EXPECT_EQ(file[46], (n >> 16) & 0xFF);
  EXPECT_EQ(file[47], (n >> 8) & 0xFF);
  EXPECT_EQ(file[48], n & 0xFF);
  // The ciphertext is not the plaintext, and two seals differ in salt and nonce.
  EXPECT_EQ(std::search(file.begin(), file.end(), ledger.begin(), ledger.end()), file.end());
  const auto again = seal(ledger);
  // Bytes 17 to 44 hold the salt (17 to 32) and the nonce (33 to 44), compared here as one range
  // of 28 bytes.
  EXPECT_FALSE(std::equal(file.begin() + 17, file.begin() + 45, again.begin() + 17));
  EXPECT_EQ(open(file), "ok:" + ledger);
  EXPECT_EQ(open(again), "ok:" + ledger);
}

TEST_F(BackupSealedFile, AnotherKindsLabelOrMagicDoesNotOpenIt) {
  const auto file = seal();
  SealedFileFormat coach = backup_file_format();
  // The label is not stored in the file but goes into the associated data. The header therefore
  // still passes, and the mismatch surfaces only when the tag is verified, with the same sentence
  // as a wrong password.
  coach.label = seal_label("Tessaryn coach file for tests, version 1.");
  EXPECT_EQ(open_sealed_file(coach, kdf, bytes_of(kPassword), file).error().message, s::kWrongPassword);
  coach = backup_file_format();
  // The name has 14 characters, so magic_field has to fill positions 14 and 15 of the 16-byte
  // field with zeros.
  coach.magic = magic_field("TESSARYN-COACH");
  EXPECT_EQ(coach.magic[14], 0);
  EXPECT_EQ(coach.magic[15], 0);
  EXPECT_EQ(open_sealed_file(coach, kdf, bytes_of(kPassword), file).error().message, s::kNotEncryptedBackup);
}

TEST_F(BackupSealedFile, EveryFlippedByteIsRefusedWithItsRegionsSentence) {
  const auto file = seal();
  const std::size_t n = file.size() - 65;
  for (std::size_t at = 0; at < file.size(); ++at) {
    // The lowest and the highest bit of each byte are tried. XOR with a nonzero mask always
    // changes the byte: version 1 becomes 0 or 129, and a length byte of 67 becomes 66 or 195.
    for (const std::uint8_t bit : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      auto bad = file;
      bad[at] ^= bit;
      std::string_view expected;
      if (at < 16) expected = s::kNotEncryptedBackup;
      else if (at == 16) expected = s::kVersionUnsupported;
      else if (at >= 45 && at < 49) expected = s::kFileDamaged;  // the length no longer matches the size
      else expected = s::kWrongPassword;                        // salt, nonce, ciphertext, tag
      // Used only in the failure message. With n = 67 the ciphertext covers bytes 49 to 115 and
      // the tag bytes 116 to 131.
      const char* region = at < 16 ? "magic" : at == 16 ? "version" : at < 33 ? "salt" : at < 45 ? "nonce"
                           : at < 49 ? "length" : at < 49 + n ? "ciphertext" : "tag";
      EXPECT_EQ(open(bad), expected) << "byte " << at << " (" << region << "), bit " << int(bit);
    }
  }
}

TEST_F(BackupSealedFile, EveryTruncationAndAnAddedByteAreRefused) {
  const auto file = seal();
  for (std::size_t size = 0; size < file.size(); ++size) {
    const std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    // Below 65 bytes there is no room for the header and tag, so the file is not recognised at
    // all. From 65 bytes on the length field is intact but promises more than is there: a 132-byte
    // file cut to 100 still claims 67 bytes of plaintext where 35 would fit.
    const std::string_view expected = size < 65 ? s::kNotEncryptedBackup : s::kFileDamaged;
    EXPECT_EQ(open(cut), expected) << "cut to " << size << " bytes";
  }
  auto longer = file;
  longer.push_back(0);
  EXPECT_EQ(open(longer), s::kFileDamaged);
}

TEST_F(BackupSealedFile, HeaderCheckAtTheSizeLimits) {
  const auto& format = backup_file_format();
  // Fills in just the magic, version and length; salt, nonce, ciphertext and tag stay zero, which
  // is enough because the header check does no decryption. The magic's sixteenth byte is also left
  // at the vector's initial zero. The size must be at least 49 for these writes to stay inside the
  // buffer.
  auto header = [](std::size_t size, std::uint32_t length, std::uint8_t version = 1) {
    std::vector<std::uint8_t> f(size);
    const std::string magic = "TESSARYN-BACKUP";
    std::copy(magic.begin(), magic.end(), f.begin());
    f[16] = version;
    f[45] = static_cast<std::uint8_t>(length >> 24);
    f[46] = static_cast<std::uint8_t>(length >> 16);
    f[47] = static_cast<std::uint8_t>(length >> 8);
    f[48] = static_cast<std::uint8_t>(length);
    return f;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string expected;
  };
  // The plaintext limit is 15 * 1024 * 1024 = 15,728,640 bytes, so the largest file is 65 bytes
  // more, 15,728,705. A file beyond that is refused on size even though its length field agrees
  // with it. A 100-byte file must claim 100 - 65 = 35, so 34 is damage. Version 2 with the equally
  // wrong length 7 shows that the version is judged before the length.
  const Case cases[] = {
      {"largest file", header(15'728'705, 15'728'640), "ok"},
      {"one byte past the largest", header(15'728'706, 15'728'641), std::string(s::kNotEncryptedBackup)},
      {"empty plaintext", header(65, 0), "ok"},
      {"length above the limit", header(15'728'705, 15'728'641), std::string(s::kFileDamaged)},
      {"length and size disagree", header(100, 34), std::string(s::kFileDamaged)},
      {"version 2 wins over the length", header(100, 7, 2), std::string(s::kVersionUnsupported)},
      {"version 0", header(65, 0, 0), std::string(s::kVersionUnsupported)},
  };
  for (const auto& c : cases) {
    auto r = check_sealed_header(format, c.file);
    EXPECT_EQ(r ? std::string("ok") : r.error().message, c.expected) << c.name;
  }
}

TEST_F(BackupSealedFile, DerivationFailuresHaveTheirOwnSentences) {
  kdf.refuse = true;
  EXPECT_EQ(seal_file(backup_file_format(), kdf, random, bytes_of(kPassword), bytes_of(kLedger)).error().message,
            s::kPasswordNotProcessed);
  kdf.refuse = false;
  // Sealed while the derivation still works, so that the failures below when opening come from the
  // derivation and not from the file.
  const auto file = seal();
  // AES-256 needs a 32-byte key, so a derivation that succeeds with 16 bytes must be refused both
  // when sealing and when opening.
  kdf.key_size = 16;
  EXPECT_EQ(seal_file(backup_file_format(), kdf, random, bytes_of(kPassword), bytes_of(kLedger)).error().message,
            s::kKeyInvalid);
  EXPECT_EQ(open(file), s::kKeyInvalid);
  // The key size is still 16 here, but derive looks at refuse first, so the refusal decides the
  // sentence.
  kdf.refuse = true;
  EXPECT_EQ(open(file), s::kPasswordNotProcessed);
}

// The one run with the program's own Argon2id parameters.
TEST_F(BackupSealedFile, RealArgon2idRoundTrip) {
  const vault::Argon2idDerivation argon2;
  auto file = seal_file(backup_file_format(), argon2, random, bytes_of(kPassword), bytes_of(kLedger));
  ASSERT_TRUE(file) << file.error().message;
  auto text = open_sealed_file(backup_file_format(), argon2, bytes_of(kPassword), *file);
  ASSERT_TRUE(text) << text.error().message;
  EXPECT_EQ(text->view(), kLedger);
  // Opened by hand: crypto_pwhash with opslimit 3 and 64 MiB over the header's salt, AES-256-GCM with the
  // header's nonce and the fixed label followed by the 49 header bytes as associated data.
  SecureBytes key(32);
  ASSERT_EQ(crypto_pwhash(key.data(), key.size(), kPassword, std::strlen(kPassword), file->data() + 17, 3,
                          64ull * 1024 * 1024, crypto_pwhash_ALG_ARGON2ID13),
            0);
  // The text has 41 characters. The explicit count of 42 takes in the literal's terminating zero,
  // which a plain string construction would drop; the tag would then not verify.
  const std::string label("Tessaryn encrypted backup file, version 1", 42);  // with its zero byte
  std::vector<std::uint8_t> aad(label.begin(), label.end());
  aad.insert(aad.end(), file->begin(), file->begin() + 49);
  // 42 label bytes plus 49 header bytes. Because the whole header is authenticated, magic,
  // version, salt, nonce and length cannot be changed without breaking the tag.
  ASSERT_EQ(aad.size(), 91u);
  const std::size_t n = file->size() - 65;
  std::vector<std::uint8_t> plain(n);
  ASSERT_TRUE(common::aes256gcm_decrypt(key.span(), std::span(*file).subspan(33, 12), aad,
                                        std::span(*file).subspan(49, n),
                                        std::span<const std::uint8_t, 16>(file->data() + 49 + n, 16), plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), kLedger);
  EXPECT_EQ(open_sealed_file(backup_file_format(), argon2, bytes_of("een ander wachtwoord"), *file).error().message,
            s::kWrongPassword);
}

// ---- Rules.

TEST(BackupRules, LedgerCheck) {
  struct Case {
    const char* name;
    std::string text;
    std::string_view expected;  // empty: accepted
  };
  const std::string lists = R"("recurring":[],"invoices":[],"debts":[],"payments":[])";
  std::string many = "[";
  // Builds "[0,0,...,0]" with 10,001 elements, one more than the limit. Cutting the last three
  // characters, ",0]", and closing the bracket again leaves exactly 10,000.
  for (int i = 0; i < 10'001; ++i) many += i ? ",0" : "0";
  many += "]";
  std::string exactly = many.substr(0, many.size() - 3) + "]";  // 10,000 elements
  // One byte over the limit, and an opening brace followed by spaces is not valid JSON either.
  // Getting the size sentence shows that the size is checked before anything is parsed.
  std::string big(15'728'641, ' ');
  big.replace(0, 1, "{");
  const Case cases[] = {
      {"minimal", "{\"version\":1," + lists + "}", ""},
      {"extra incomes at the limit", "{\"version\":1," + lists + ",\"extraIncomes\":" + exactly + "}", ""},
      {"too large", big, s::kLedgerTooLarge},
      {"no JSON", "{\"version\":1,", s::kLedgerNotJson},
      {"not an object", "[1]", s::kLedgerIncomplete},
      {"version 2", "{\"version\":2," + lists + "}", s::kLedgerIncomplete},
      {"version 1.0", "{\"version\":1.0," + lists + "}", s::kLedgerIncomplete},
      {"version as text", "{\"version\":\"1\"," + lists + "}", s::kLedgerIncomplete},
      {"debts missing", R"({"version":1,"recurring":[],"invoices":[],"payments":[]})", s::kLedgerIncomplete},
      {"payments an object", R"({"version":1,"recurring":[],"invoices":[],"debts":[],"payments":{}})",
       s::kLedgerIncomplete},
      {"extra incomes an object", "{\"version\":1," + lists + ",\"extraIncomes\":{}}", s::kLedgerIncomplete},
      {"extra incomes too many", "{\"version\":1," + lists + ",\"extraIncomes\":" + many + "}", s::kLedgerIncomplete},
  };
  for (const auto& c : cases) {
    auto r = validate_ledger_document(c.text);
    EXPECT_EQ(r ? std::string_view() : std::string_view(r.error().message), c.expected) << c.name;
  }
}

TEST(BackupRules, PasswordRule) {
  std::string emoji32;
  for (int i = 0; i < 32; ++i) emoji32 += "\xF0\x9F\x94\x91";  // U+1F511, four bytes each
  // Two limits apply: at least 12 characters, counted as code points, and at most 128 bytes. Three
  // é, one € and eight letters make 12 characters in 17 bytes, while 33 emoji fail at 132 bytes.
  // Literals are split after a hex escape because a following "a" to "f" would be read as part of
  // it. The zero-character case needs its explicit length of 14, or the string would end at the
  // zero.
  const struct {
    const char* name;
    std::string password;
    bool accepted;
  } cases[] = {
      {"eleven characters", "abcdefghijk", false},
      {"twelve characters", "abcdefghijkl", true},
      {"twelve characters, several multi-byte", "\xC3\xA9\xC3\xA9\xC3\xA9\xE2\x82\xAC" "abcdefgh", true},
      {"eleven characters in twenty bytes", "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC" "abcdefg", false},
      {"128 bytes of emoji", emoji32, true},
      {"132 bytes of emoji", emoji32 + "\xF0\x9F\x94\x91", false},
      {"128 ASCII bytes", std::string(128, 'a'), true},
      {"129 ASCII bytes", std::string(129, 'a'), false},
      {"zero character", std::string("abcdefghijkl\0m", 14), false},
      {"ill-formed UTF-8", "abcdefghijkl\xC3", false},
  };
  for (const auto& c : cases) {
    auto r = check_backup_password(c.password);
    EXPECT_EQ(r.ok(), c.accepted) << c.name;
    if (!r) {
      // One sentence covers every refusal, whether the length, a zero character or the encoding is
      // at fault.
      EXPECT_EQ(r.error().message, s::kPasswordRule) << c.name;
    }
  }
}

TEST(BackupRules, DefaultFileName) {
  // The name is what follows the last slash or backslash, without its last extension and without
  // the characters that are not kept. So "C:\Users\An\Mijn back*u?p.json" gives "Mijn back*u?p",
  // then "Mijn backup", then the new extension is added. The limit of 100 counts characters, not
  // bytes: 100 times é is kept whole although it takes 200 bytes.
  const struct {
    const char* name;
    std::string suggested;
    // When nothing usable remains, the fixed name is expected. Ill-formed UTF-8 also leads there:
    // the whole suggestion is given up instead of just the bad byte.
    std::string expected;
  } cases[] = {
      {"plain", "Tessaryn-back-up-2024-06-15.tessaryn", "Tessaryn-back-up-2024-06-15.tessaryn"},
      {"Windows folders", "C:\\Users\\An\\Mijn back*u?p.json", "Mijn backup.tessaryn"},
      {"slash folders, last extension only", "a/b.d/oud.archief.json", "oud.archief.tessaryn"},
      {"mixed separators", "a\\b/c\\Huishouden 2024", "Huishouden 2024.tessaryn"},
      {"letters and digits of other scripts", "Überweisung_№5 Ἀθῆναι ٣", "Überweisung_5 Ἀθῆναι ٣.tessaryn"},
      {"emoji and symbols dropped", "\xF0\x9F\x98\x80geld€$", "geld.tessaryn"},
      {"nothing kept", "*?<>|.json", "Tessaryn-back-up.tessaryn"},
      {"empty", "", "Tessaryn-back-up.tessaryn"},
      {"ends in a separator", "map/", "Tessaryn-back-up.tessaryn"},
      {"parent folder", "a/..", "Tessaryn-back-up.tessaryn"},
      {"hidden name keeps its dot", ".verborgen", ".verborgen.tessaryn"},
      {"ill-formed UTF-8", "back\xFFup", "Tessaryn-back-up.tessaryn"},
      {"long", std::string(150, 'a') + ".json", std::string(100, 'a') + ".tessaryn"},
      {"long, multi-byte", [] { std::string t; for (int i = 0; i < 120; ++i) t += "é"; return t; }(),
       [] { std::string t; for (int i = 0; i < 100; ++i) t += "é"; return t + ".tessaryn"; }()},
  };
  for (const auto& c : cases) EXPECT_EQ(default_backup_file_name(c.suggested), c.expected) << c.name;
}

TEST(BackupRules, ExtensionComparedWithoutAsciiCase) {
  EXPECT_TRUE(has_extension("/tmp/a.tessaryn", "tessaryn"));
  EXPECT_TRUE(has_extension("/tmp/a.TESSARYN", "tessaryn"));
  EXPECT_TRUE(has_extension("/tmp/a.b.JsOn", "json"));
  EXPECT_FALSE(has_extension("/tmp/a.json", "tessaryn"));
  EXPECT_FALSE(has_extension("/tmp/a.", "tessaryn"));
  EXPECT_FALSE(has_extension("/tmp/tessaryn", "tessaryn"));
  // A leading dot marks a hidden name, not an extension, so this file has none.
  EXPECT_FALSE(has_extension("/tmp/.tessaryn", "tessaryn"));
  EXPECT_FALSE(has_extension("/tmp/a.tessaryn.bak", "tessaryn"));
}

}  // namespace
}  // namespace tessaryn::backup
