/*
 * Tests password-sealed files from the byte layout up to the three features that go through file
 * dialogs: CSV report export, module backup with restore, and the coach share. The seal and open
 * helpers call the sealed-file functions directly with a cheap key derivation, so a test can plant
 * a file for an import or look inside one an export wrote. Tests that need a vault build a world
 * with a session token and scripted dialogs: a path pushed to the answers is what the next dialog
 * returns, and with none queued the dialog counts as cancelled. Failures are compared as exact
 * Dutch sentences, so the tests also fix which check speaks first when several would refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "../fixtures/premium/premium_world.h"
#include "common/base64.h"
#include "common/crypto.h"
#include "premium/coach_share.h"
#include "premium/module_backup.h"
#include "premium/module_ids.h"
#include "premium/report_export.h"
#include "premium/sealed_files.h"
#include "vault/desktop_store.h"
#include "vault/record_store.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;

// These sentences are matched word for word, so a change of wording in the premium code has to be
// made here too.
constexpr const char* kPasswordRule =
    "Kies een apart deelwachtwoord van minimaal 12 tekens en maximaal 128 UTF-8-bytes.";
constexpr const char* kWrongKind = "Kies het juiste versleutelde Tessaryn-bestand.";
constexpr const char* kDamaged = "Het bestand is beschadigd of te groot.";
// A wrong password and altered content share one sentence, because a failed GCM tag cannot tell
// the two apart.
constexpr const char* kTagFailed = "Het wachtwoord klopt niet of het bestand is beschadigd.";
constexpr const char* kPassword = "correct paard batterij";
// Contains lowercase hex letters, which the validation test turns to uppercase to get a second
// spelling of the same id.
constexpr const char* kDocA = "0f8e2a6c-3b1d-4c5e-9f7a-1b2c3d4e5f60";

// Success becomes the text "(ok)", so a call that unexpectedly succeeds fails the comparison with
// a readable message instead of reading an error that is not there.
template <typename T>
std::string error_of(const Result<T>& r) {
  return r.ok() ? std::string("(ok)") : r.error().message;
}

// Throws when sealing fails, because a function that returns a value cannot use the ASSERT macros;
// gtest reports the exception as a failure of the running test.
std::vector<std::uint8_t> seal(const PremiumFileKind& kind, std::string_view plaintext,
                               std::string_view password = kPassword) {
  testing::CheapDerivation derivation;
  common::SystemRandom random;
  auto file = seal_password_file(kind, derivation, random, password, bytes_of(plaintext));
  if (!file) throw std::runtime_error(file.error().message);
  return *file;
}

// Derives the key the same way as seal, so the two are a matching pair. The Result is passed on
// unopened because many tests want the refusal itself.
Result<SecureBytes> open(const PremiumFileKind& kind, std::span<const std::uint8_t> file,
                         std::string_view password = kPassword) {
  testing::CheapDerivation derivation;
  return open_password_file(kind, derivation, password, file);
}

TEST(PremiumSealedFiles, ThePasswordRuleCountsCharactersAndBytes) {
  testing::CheapDerivation derivation;
  // The limits use different units: at least 12 characters, at most 128 bytes. Six two-byte
  // letters plus six plain ones are 12 characters in 18 bytes and pass. The 13-character text with
  // a zero byte is long enough, so it is the zero byte that gets it refused.
  const struct {
    std::string password;
    bool ok;
  } cases[] = {
      {"elf tekens!", false},
      {"twaalf teken", true},
      {"ééééééaaaaaa", true},
      {std::string(42, 'a') + std::string(43, '\xE2'), false},              // not UTF-8
      {"\xF0\x9F\x98\x80" + std::string(124, 'a'), true},                   // 125 characters, 128 bytes
      {std::string("\xF0\x9F\x98\x80", 4) + std::string(125, 'a'), false},  // 129 bytes
      {std::string("twaalf\0tekens", 13), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_share_password(c.password).ok(), c.ok) << c.password;
    if (!c.ok) {
      EXPECT_EQ(error_of(check_share_password(c.password)), kPasswordRule);
    }
  }
  // The byte limit holds whatever the number of characters.
  std::string many;
  for (int i = 0; i < 32; ++i) many += "\xF0\x9F\x98\x80";
  EXPECT_EQ(error_of(check_share_password(many + "a")), kPasswordRule);  // 33 characters, 129 bytes
  EXPECT_TRUE(check_share_password(many).ok());                          // 32 characters, 128 bytes

  common::SystemRandom random;
  // The password is judged before any key is derived: the call counter must still be 0 after the
  // refusal, so a bad password costs no derivation work.
  EXPECT_EQ(error_of(seal_password_file(kCoachFile, derivation, random, "kort", bytes_of("x"))), kPasswordRule);
  EXPECT_EQ(derivation.calls, 0);
}

TEST(PremiumSealedFiles, TheLayoutBindsOnlyTheHeaderAndRoundTrips) {
  // The text is 15 bytes and the format adds 65: a 49-byte header in front and a 16-byte tag
  // behind, 80 in all.
  const auto file = seal(kCoachFile, "gedeelde inhoud");
  ASSERT_EQ(file.size(), 15u + 65u);
  // The explicit length 16 keeps the two zero bytes that pad the 14-letter name; a plain literal
  // would stop at the first of them.
  EXPECT_EQ(std::string(file.begin(), file.begin() + 16), std::string("TESSARYN-COACH\0\0", 16));
  EXPECT_EQ(file[16], 1);
  // Last byte of the big-endian plaintext length in bytes 45 to 48. The value 15 fits in this one
  // byte.
  EXPECT_EQ(file[48], 15);

  // Decrypting by hand with the 49 header bytes alone as associated data.
  testing::CheapDerivation derivation;
  // Bytes 17 to 32 are the salt. Deriving the key from the file's own bytes shows that the
  // password and the file together are enough to open it.
  auto key = derivation.derive(bytes_of(kPassword), std::span(file).subspan(17, 16));
  ASSERT_TRUE(key.ok());
  std::vector<std::uint8_t> plain(15);
  const std::span<const std::uint8_t, 16> tag(file.data() + 49 + 15, 16);
  // The nonce is bytes 33 to 44 and the ciphertext starts at 49. If sealing bound anything beyond
  // the 49 header bytes, such as a file name, the tag would not verify here.
  ASSERT_TRUE(common::aes256gcm_decrypt(key->span(), std::span(file).subspan(33, 12), std::span(file).first(49),
                                        std::span(file).subspan(49, 15), tag, plain));
  EXPECT_EQ(std::string(plain.begin(), plain.end()), "gedeelde inhoud");

  auto opened = open(kCoachFile, file);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(std::string(opened->data(), opened->data() + opened->size()), "gedeelde inhoud");
  EXPECT_EQ(error_of(open(kCoachFile, file, "een ander wachtwoord")), kTagFailed);
  // The password is right here, so the refusal comes from the kind in the header and not from the
  // decryption.
  EXPECT_EQ(error_of(open(kModuleBackupFile, file)), kWrongKind);
}

// Flips the lowest bit of each byte in turn. The file is 72 bytes, 7 of text plus 65, so header,
// ciphertext and tag are all covered.
TEST(PremiumSealedFiles, EveryAlteredByteIsRefused) {
  const auto file = seal(kModuleBackupFile, "modules");
  for (std::size_t i = 0; i < file.size(); ++i) {
    auto altered = file;
    altered[i] ^= 0x01;
    auto r = open(kModuleBackupFile, altered);
    ASSERT_FALSE(r.ok()) << "byte " << i;
    // Bytes 0 to 16 identify the kind and version, and 45 to 48 hold the length, which no longer
    // fits the file size once changed. A flip in the salt, nonce, ciphertext or tag shows up only
    // when the tag is checked.
    const std::string expected = i < 17 ? kWrongKind : (i >= 45 && i < 49) ? kDamaged : kTagFailed;
    EXPECT_EQ(r.error().message, expected) << "byte " << i;
  }
  // The flip above turned the length 7 into 6; this one claims 8, so a length that is too large
  // for the file is refused as well.
  auto longer = file;
  longer[48] += 1;
  EXPECT_EQ(error_of(open(kModuleBackupFile, longer)), kDamaged);
  // One byte less than the 65 that an empty text would need. Such a short file is reported as the
  // wrong kind, although its first bytes are correct.
  EXPECT_EQ(error_of(open(kModuleBackupFile, std::span(file).first(64))), kWrongKind);
}

// The cap applies to the plaintext, not to the file: 5,242,880 bytes of text give a file of
// 5,242,945 bytes that must still open. One more character is refused while sealing.
TEST(PremiumSealedFiles, APlaintextOfExactlyTheCap) {
  const std::string at_cap(kCoachFile.max_plaintext, 'c');
  const auto file = seal(kCoachFile, at_cap);
  EXPECT_EQ(file.size(), 5'242'945u);
  auto opened = open(kCoachFile, file);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened->size(), at_cap.size());

  testing::CheapDerivation derivation;
  common::SystemRandom random;
  EXPECT_EQ(error_of(seal_password_file(kCoachFile, derivation, random, kPassword, bytes_of(at_cap + "c"))),
            "Het versleutelde bestand is te groot.");
}

// The UTF-8 byte order mark. A report has to start with these three bytes, and they count towards
// its size limit.
const std::string kBom = "\xEF\xBB\xBF";

TEST(PremiumReportExport, ChecksTheTextBeforeTheDialogAndTheExtensionAfterIt) {
  VaultWorld v;
  const std::string csv = kBom + "\"Datum\";\"Naam\"\r\n\"2025-01-01\";\"'=SOM(A1)\"";
  const char* refused = "De rapportexport is ongeldig of groter dan 5 MB.";
  // In turn: no mark, two of its three bytes, a zero byte in the text, and one byte over the
  // limit, since 3 + (max - 2) is max + 1.
  for (const std::string& bad : {std::string("\"Datum\""), kBom.substr(0, 2), kBom + std::string("a\0b", 3),
                                 kBom + std::string(kMaxReportBytes - 2, 'x')})
    EXPECT_EQ(error_of(premium_report_export(v.ctx, v.token, bad)), refused);
  // A bad text must be refused before the user is asked for a place to save it.
  EXPECT_TRUE(v.dialogs.seen.empty());

  // No answer is queued, so this is a cancelled dialog. Cancelling is a success with a null value,
  // which callers must keep apart from an error.
  auto cancelled = premium_report_export(v.ctx, v.token, csv);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(v.dialogs.seen.at(0).title, "Rapport als CSV bewaren");
  EXPECT_EQ(v.dialogs.seen.at(0).filter_name, "CSV-rapport");
  EXPECT_EQ(v.dialogs.seen.at(0).suggested_name, "Tessaryn-rapport.csv");

  const auto dir = v.w.fx.dir.path();
  // The extension can be judged only after the dialog has returned a path. A wrong or absent one
  // is an error, and the code neither adds the extension nor writes the file.
  v.dialogs.answers.push_back(dir / "rapport.txt");
  EXPECT_EQ(error_of(premium_report_export(v.ctx, v.token, csv)), "Bewaar het rapport als .csv-bestand.");
  v.dialogs.answers.push_back(dir / "rapport");
  EXPECT_EQ(error_of(premium_report_export(v.ctx, v.token, csv)), "Bewaar het rapport als .csv-bestand.");
  EXPECT_FALSE(std::filesystem::exists(dir / "rapport.txt"));

  // The CSV extension is matched without regard to case, unlike the two sealed-file extensions
  // further down.
  v.dialogs.answers.push_back(dir / "Rapport.CSV");
  auto saved = premium_report_export(v.ctx, v.token, csv);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(), R"({"saved":true})");
  EXPECT_EQ(read_all(dir / "Rapport.CSV"), csv);

  // Exactly 5 MiB is still accepted.
  v.dialogs.answers.push_back(dir / "groot.csv");
  EXPECT_TRUE(premium_report_export(v.ctx, v.token, kBom + std::string(kMaxReportBytes - 3, 'x')).ok());
}

// A dialog can stay open for a long time, so a session that was valid when the export began must
// be checked again before anything is written.
TEST(PremiumReportExport, LockingWhileTheDialogIsOpenWritesNothing) {
  VaultWorld v;
  const auto out = v.w.fx.dir.path() / "rapport.csv";
  v.dialogs.answers.push_back(out);
  // Runs while the scripted dialog is open and drops the session, which is how the vault gets
  // locked at that moment.
  v.dialogs.while_open = [&] { v.w.vault().session.reset(); };
  EXPECT_FALSE(premium_report_export(v.ctx, v.token, kBom + "x").ok());
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(premium_report_export(v.ctx, "", kBom + "x").ok());
}

// Module records and vault documents for a backup.
json planner(std::uint64_t revision, const std::string& name = "Vakantiegeld") {
  // The name is a parameter so that a test can store differing data and see which version survived
  // a restore.
  return {{"data",
           {{"entries", json::array({{{"id", "a"},
                                      {"name", name},
                                      {"kind", "income"},
                                      {"amount", 120000},
                                      {"reserved", 0},
                                      {"date", "2025-05-25"}}})}}},
          {"revision", revision}};
}

// Takes the size and the search text from the same content, so an entry agrees with its document
// unless a test stores different bytes under that id.
json doc_entry(const std::string& id, const std::string& content, const std::string& name = "a.txt") {
  return {{"id", id},
          {"name", name},
          {"mime", "text/plain"},
          {"size", content.size()},
          {"text", content},
          {"searchStatus", "tekst"},
          {"createdAt", 5}};
}

json backup_of(json records) {
  return {{"createdAt", 1}, {"format", "tessaryn-modulebackup"}, {"records", std::move(records)}, {"version", 1}};
}

// Each record value is text: the module and the index are JSON dumped to strings, and the document
// is base64. The index entry, the document key and the 4 bytes of "alfa" agree with each other;
// the refusal cases below break one such link at a time.
json good_records() {
  return {{module_record_key("jaarplanner"), planner(3).dump()},
          {std::string(kDocumentIndexKey), json::array({doc_entry(kDocA, "alfa")}).dump()},
          {std::string(kDocumentKeyPrefix) + kDocA, common::base64_encode(bytes_of("alfa"))}};
}

TEST(PremiumModuleBackupValidation, RefusalsInTheirOrder) {
  EXPECT_TRUE(validate_module_backup(backup_of(good_records())).ok());
  EXPECT_TRUE(validate_module_backup(backup_of(json::object())).ok());

  // Applies one change to a fresh copy of the good records, so the sentence that follows can be
  // put down to that change alone.
  const auto with = [](const std::function<void(json&)>& change) {
    json records = good_records();
    change(records);
    return backup_of(records);
  };
  const std::string doc_key = std::string(kDocumentKeyPrefix) + kDocA;
  const std::string other_doc = "__premium_doc_1f8e2a6c-3b1d-4c5e-9f7a-1b2c3d4e5f60";
  // These keys are no valid storage keys either, yet the count is what gets reported, so the
  // number of records is checked before their names.
  json too_many = json::object();
  for (int i = 0; i < 208; ++i) too_many["k" + std::to_string(i)] = "";
  // The JSON library treats 1.0 and 1 as equal, so a plain comparison would let this through; the
  // version has to be an integer by type.
  json version_float = backup_of(json::object());
  version_float["version"] = 1.0;

  // Some cases lean on exact numbers. "YWxmYQ" is "alfa" without its padding. An index entry for
  // "alfa!" says 5 bytes where the record decodes to 4. A document without an index entry is
  // refused just like an entry without a document.
  const struct {
    std::string what;
    json backup;
    std::string sentence;
  } cases[] = {
      {"no object", json::array(), "Dit is geen Tessaryn-moduleback-up."},
      {"version 1.0", version_float, "Dit is geen Tessaryn-moduleback-up."},
      {"too many", backup_of(too_many), "De moduleback-up bevat te veel records."},
      {"records array", backup_of(json::array()), "De moduleback-up bevat te veel records."},
      {"record not text", with([](json& r) { r["__premium_jaarplanner_v1"] = 5; }),
       "Een back-uprecord is ongeldig of te groot."},
      {"bad module data",
       with([](json& r) { r["__premium_jaarplanner_v1"] = R"({"data":{"entries":5},"revision":1})"; }),
       "Een modulerecord bevat ongeldige gegevens."},
      {"negative revision", with([](json& r) { r["__premium_jaarplanner_v1"] = R"({"data":{},"revision":-1})"; }),
       "Een modulerecord bevat ongeldige gegevens."},
      {"unknown module", with([](json& r) { r["__premium_onbekend_v1"] = "{}"; }),
       "Deze back-up bevat een onbekende opslagsleutel."},
      {"bad doc key", with([](json& r) { r["__premium_doc_xyz"] = "YQ=="; }), "Het documentnummer is ongeldig."},
      {"index no array", with([](json& r) { r[std::string(kDocumentIndexKey)] = "{}"; }),
       "De documentenindex in de back-up is ongeldig."},
      {"missing doc", with([&](json& r) { r.erase(doc_key); }), "Een document ontbreekt uit de back-up."},
      {"extra doc", with([&](json& r) { r[other_doc] = "YQ=="; }), "De documentenback-up is te groot of onvolledig."},
      {"bad base64", with([&](json& r) { r[doc_key] = "YWxmYQ"; }), "Een document in de back-up is beschadigd."},
      {"size differs",
       with([](json& r) { r[std::string(kDocumentIndexKey)] = json::array({doc_entry(kDocA, "alfa!")}).dump(); }),
       "Een document heeft ongeldige metadata."},
      {"type refused", with([](json& r) {
         // The name says PNG while the MIME type and the bytes are plain text.
         r[std::string(kDocumentIndexKey)] = json::array({doc_entry(kDocA, "alfa", "a.png")}).dump();
       }),
       "Kies een geldige PDF, UTF-8 tekst/CSV, PNG, JPG of WebP van maximaal 10 MB. Uitvoerbare bestanden worden niet "
       "opgeslagen."},
      {"twice", with([](json& r) {
         r[std::string(kDocumentIndexKey)] = json::array({doc_entry(kDocA, "alfa"), doc_entry(kDocA, "alfa")}).dump();
       }),
       "Een document staat dubbel in de back-up."},
      {"twice in two spellings", with([](json& r) {
         // Ids that differ only in case count as the same document. There is a record for the
         // lowercase spelling alone, yet the duplicate is what gets reported.
         std::string upper = kDocA;
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         r[std::string(kDocumentIndexKey)] = json::array({doc_entry(kDocA, "alfa"), doc_entry(upper, "alfa")}).dump();
       }),
       "Een document staat dubbel in de back-up."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(validate_module_backup(c.backup)), c.sentence) << c.what;
}

// Drives backup and restore through the same entry point the tests check, with helpers to plant
// and read both the file and the vault records. The out path can use w because the base class is
// built before this member.
struct ArchiveWorld : VaultWorld {
  std::filesystem::path out = w.fx.dir.path() / "modules.tessaryn-modules";
  Result<nlohmann::ordered_json> archive(std::string_view operation, std::string_view password = kPassword) {
    return premium_archive(ctx, token, operation, password);
  }
  void store(const json& records) {
    for (const auto& [key, text] : records.items()) w.write_record(owner, key, text.get<std::string>());
  }
  // Decrypts the exported file directly, without going through the import, so an export can be
  // judged separately from the restore.
  json backup_in_file() {
    const std::string bytes = read_all(out);
    auto plain = open(kModuleBackupFile, bytes_of(bytes));
    if (!plain) throw std::runtime_error(plain.error().message);
    return json::parse(std::string(plain->data(), plain->data() + plain->size()));
  }
  // Seals a backup without validating it. Opening the stream replaces whatever the file held
  // before.
  void write_backup(const json& backup) {
    const auto file = seal(kModuleBackupFile, backup.dump());
    std::ofstream(out, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  // Queues exactly one answer for the one dialog that an import opens. An answer left unused would
  // be handed to a later dialog.
  Result<nlohmann::ordered_json> restore() {
    dialogs.answers.push_back(out);
    return archive("import");
  }
  // Gives JSON null when the record does not exist, so a comparison with a number then fails
  // instead of crashing.
  json revision_of(std::string_view module) {
    auto s = w.read_record(owner, module_record_key(module));
    return s ? json::parse(*s)["revision"] : json();
  }
};

TEST(PremiumModuleBackup, ExportCarriesModulesAndDocumentsAndRestoresThem) {
  ArchiveWorld a;
  a.store(good_records());
  auto cancelled = a.archive("export");
  ASSERT_TRUE(cancelled.ok()) << cancelled.error().message;
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(a.dialogs.seen.at(0).suggested_name, "Tessaryn-modules-en-documenten.tessaryn-modules");

  // This extension must be in lowercase; the same letters in capitals are refused.
  a.dialogs.answers.push_back(a.w.fx.dir.path() / "modules.TESSARYN-MODULES");
  EXPECT_EQ(error_of(a.archive("export")), "Gebruik de extensie .tessaryn-modules.");

  a.dialogs.answers.push_back(a.out);
  auto saved = a.archive("export");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(), R"({"saved":true})");
  const json backup = a.backup_in_file();
  EXPECT_EQ(backup["createdAt"], 1'750'000'000);
  // The records travel unchanged, with revision 3 still in the module text. Revisions are adjusted
  // on restore, not on export.
  EXPECT_EQ(backup["records"], good_records());

  // Changes after the export are replaced; the restored module is newer than what the page cached.
  a.w.write_record(a.owner, module_record_key("jaarplanner"), planner(7, "Anders").dump());
  a.w.write_record(a.owner, module_record_key("begeleider"), R"({"data":{},"revision":2})");
  auto restored = a.restore();
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  EXPECT_EQ(restored->dump(), R"({"recordCount":3,"restored":true})");
  // One above the higher of the two revisions: the vault had 7 and the backup 3, so the result is
  // 8. Going back to 3 would make the restored data look older than a copy the page still holds.
  EXPECT_EQ(a.revision_of("jaarplanner"), 8);
  // Compares the data alone, because the revision is meant to differ. The name "Anders" has to be
  // gone again.
  EXPECT_EQ(json::parse(*a.w.read_record(a.owner, module_record_key("jaarplanner")))["data"], planner(0)["data"]);
  // A restore replaces the whole set: a module that the backup does not contain is deleted, not
  // left in place.
  EXPECT_FALSE(a.w.read_record(a.owner, module_record_key("begeleider")));
  EXPECT_EQ(a.w.read_record(a.owner, std::string(kDocumentKeyPrefix) + kDocA), common::base64_encode(bytes_of("alfa")));
  // The export must not trigger a refresh; the one counted here belongs to the restore.
  EXPECT_EQ(a.refreshes, 1);
}

// An empty backup is valid and means that there was nothing, so restoring it deletes the modules,
// the document index and the documents. It must not be taken for a file without content to
// restore.
TEST(PremiumModuleBackup, AnEmptyBackupEmptiesModulesAndVault) {
  ArchiveWorld a;
  a.dialogs.answers.push_back(a.out);
  ASSERT_TRUE(a.archive("export").ok());
  EXPECT_EQ(a.backup_in_file()["records"], json::object());

  a.store(good_records());
  auto restored = a.restore();
  ASSERT_TRUE(restored.ok()) << restored.error().message;
  EXPECT_EQ(restored->dump(), R"({"recordCount":0,"restored":true})");
  // Counts the rows of the whole table, which works because this world stored no other kind of
  // record.
  auto rows = a.w.vault().connection.prepare("SELECT count(*) FROM profile_records");
  ASSERT_TRUE(rows && rows->step());
  EXPECT_EQ(rows->column_int64(0), 0);
}

// The new revision is max(current, backup) + 1: 7 and 3 give 8, 7 and 12 give 13, and no record
// with 3 gives 4. A current record without a usable number, be it broken JSON or the text "7",
// leaves the backup's own 3 as it is.
TEST(PremiumModuleBackup, TheRevisionRule) {
  const struct {
    std::string current;  // empty: no record
    std::uint64_t in_backup;
    json expected;
  } cases[] = {
      {planner(7).dump(), 3, 8},
      {planner(7).dump(), 12, 13},
      {"", 3, 4},
      {"not json", 3, 3},  // a corrupt current record has no revision: the backup's text is kept
      {R"({"data":{},"revision":"7"})", 3, 3},
  };
  // A new world for each case, so no revision is carried over from the one before.
  for (const auto& c : cases) {
    ArchiveWorld a;
    if (!c.current.empty()) a.w.write_record(a.owner, module_record_key("jaarplanner"), c.current);
    a.write_backup(backup_of({{module_record_key("jaarplanner"), planner(c.in_backup).dump()}}));
    auto r = a.restore();
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(a.revision_of("jaarplanner"), c.expected) << c.current;
  }
  ArchiveWorld a;
  // The highest 64-bit value has no successor. The restore must refuse instead of wrapping round
  // to 0, and the stored record must stay as it was.
  a.w.write_record(a.owner, module_record_key("jaarplanner"), planner(UINT64_MAX).dump());
  a.write_backup(backup_of({{module_record_key("jaarplanner"), planner(3).dump()}}));
  EXPECT_EQ(error_of(a.restore()), "De modulerevisie is te groot.");
  EXPECT_EQ(a.revision_of("jaarplanner"), UINT64_MAX);
}

// A restore is all or nothing. The empty backup would delete everything, so any record that is
// still there shows that the deletions did not last.
TEST(PremiumModuleBackup, AFailedRestoreChangesNothing) {
  ArchiveWorld a;
  a.store(good_records());
  a.write_backup(backup_of(json::object()));
  // The refresh fails after valid input, so its failure has to undo the record changes as well.
  a.refresh_fails = true;
  EXPECT_EQ(error_of(a.restore()), "De kinderweergave kon niet worden bijgewerkt.");
  EXPECT_EQ(a.revision_of("jaarplanner"), 3);
  EXPECT_TRUE(a.w.read_record(a.owner, std::string(kDocumentKeyPrefix) + kDocA));

  a.refresh_fails = false;
  // Breaks the vault's own index, not the one in the backup, which is empty. The sentence differs
  // from the one for a bad index inside a backup.
  a.w.write_record(a.owner, kDocumentIndexKey, "{}");
  EXPECT_EQ(error_of(a.restore()), "De documentenindex is ongeldig.");
  EXPECT_EQ(a.revision_of("jaarplanner"), 3);
}

TEST(PremiumModuleBackup, PasswordFileAndSessionChecks) {
  ArchiveWorld a;
  // Even the unknown operation gets the password sentence, so the password is checked before the
  // operation, and both before a dialog opens.
  for (std::string_view op : {"export", "import", "verwijder"})
    EXPECT_EQ(error_of(a.archive(op, "elf tekens!")), kPasswordRule) << op;
  EXPECT_TRUE(a.dialogs.seen.empty());
  EXPECT_EQ(error_of(a.archive("verwijder")), "Deze back-uphandeling is onbekend.");

  auto cancelled = a.archive("import");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(a.dialogs.seen.back().title, "Module- en documentenback-up herstellen");

  // A coach file is another kind; a sealed text that is no JSON is refused after opening.
  const auto coach = seal(kCoachFile, "{}");
  std::ofstream(a.out, std::ios::binary)
      .write(reinterpret_cast<const char*>(coach.data()), static_cast<std::streamsize>(coach.size()));
  EXPECT_EQ(error_of(a.restore()), kWrongKind);
  // Sealed correctly under the right kind and password, so it opens; the refusal comes from
  // parsing the text.
  const auto garbage = seal(kModuleBackupFile, "geen json");
  std::ofstream(a.out, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(garbage.data()), static_cast<std::streamsize>(garbage.size()));
  EXPECT_EQ(error_of(a.restore()), "De moduleback-up bevat ongeldige gegevens.");
  a.write_backup(backup_of(json::object()));
  a.dialogs.answers.push_back(a.out);
  EXPECT_EQ(error_of(a.archive("import", "een ander wachtwoord")), kTagFailed);

  // Locked while the save dialog is open: nothing written.
  a.store(good_records());
  const auto late = a.w.fx.dir.path() / "laat.tessaryn-modules";
  a.dialogs.answers.push_back(late);
  // Same situation as for the report: the session disappears between choosing the path and writing
  // the file.
  a.dialogs.while_open = [&] { a.w.vault().session.reset(); };
  EXPECT_FALSE(a.archive("export").ok());
  EXPECT_FALSE(std::filesystem::exists(late));
}

// One ledger with entries on both sides of each rule, meant for the period 1 to 31 March 2025. It
// holds items that end before it, start on its last day or fall a day after it, a disabled item, a
// transfer between own accounts, and payments before and on a debt's baseline date.
json administration() {
  return {
      {"recurring", json::array({
                        {{"id", "r1"},
                         {"kind", "expense"},
                         {"name", "Huur Woonstede"},
                         {"category", "Wonen"},
                         {"amount", -95000},
                         {"frequency", "monthly"}},
                        {{"id", "r2"},
                         {"kind", "expense"},
                         {"name", "Oud abonnement"},
                         {"category", "Media"},
                         {"amount", -1500},
                         {"endDate", "2025-02-28"}},
                        {{"id", "r3"},
                         {"kind", "expense"},
                         {"name", "Nieuwe sportclub"},
                         {"category", "Sport"},
                         {"amount", -3000},
                         {"startDate", "2025-03-31"},
                         {"frequency", 5}},
                        {{"id", "r4"}, {"kind", "expense"}, {"name", "Uitgezet"}, {"amount", -100}, {"enabled", false}},
                        {{"id", "r5"}, {"kind", "income"}, {"name", "Salaris"}, {"amount", 320000}},
                    })},
      {"invoices", json::array({{{"name", "Tandarts"}, {"dueDate", "2025-03-15"}, {"amount", -8000}},
                                {{"name", "Later"}, {"dueDate", "2025-04-01"}, {"amount", -1}}})},
      {"extraIncomes", json::array({{{"name", "Teruggave"}, {"date", "2025-03-01"}, {"amount", 12000}}})},
      {"bankTransactions",
       json::array({{{"date", "2025-03-31"},
                     {"counterparty", "Albert Heijn"},
                     {"amount", -4512},
                     {"classification", {{"category", "Boodschappen"}, {"expensePot", "boodschappen"}}}},
                    {{"date", "2025-03-10"},
                     {"counterparty", "Eigen spaarrekening"},
                     {"amount", -50000},
                     {"classification", {{"category", "Sparen"}, {"expensePot", "transfer"}}}}})},
      {"debts", json::array({{{"id", "d1"}, {"name", "Studieschuld"}, {"balance", 500}, {"baselineDate", "2025-01-01"}},
                             {{"id", "d2"}, {"name", "Lening"}, {"balance", 10000}, {"baselineDate", "2025-01-01"}}})},
      {"payments",
       json::array(
           {{{"date", "2025-01-01"}, {"eventId", "extra:d1:2025"}, {"amount", 600}, {"eventName", "Extra aflossing"}},
            {{"date", "2025-03-02"}, {"debtId", "d2"}, {"amount", 2500}, {"eventName", "Aflossing lening"}},
            {{"date", "2024-12-31"}, {"debtId", "d2"}, {"amount", 7000}}})},
  };
}

// Leaves the names key out altogether when null is given, which is not the same as sending false.
json selection(json sections, json names = nullptr) {
  json s = {{"from", "2025-03-01"}, {"to", "2025-03-31"}, {"sections", std::move(sections)}};
  if (!names.is_null()) s["names"] = std::move(names);
  return s;
}

TEST(PremiumCoachShare, SectionsRowsAndNames) {
  auto built =
      build_coach_share(administration(), selection({"expenses", "bank", "debts", "income", "payments"}, true), 9);
  ASSERT_TRUE(built.ok()) << built.error().message;
  const json& sections = (*built)["sections"];
  EXPECT_EQ((*built)["includesNames"], true);
  EXPECT_EQ(sections[0]["id"], "expenses");
  // Of the recurring expenses, r2 ended on 28 February and r4 is disabled, so both drop out. r3
  // starts on the last day of the period and still counts, and its frequency of 5 is no text, so
  // it becomes "monthly". The invoice of 1 April is one day late.
  EXPECT_EQ(sections[0]["rows"], json::parse(R"([
    {"amount":-95000,"frequency":"monthly","label":"Huur Woonstede"},
    {"amount":-3000,"frequency":"monthly","label":"Nieuwe sportclub"},
    {"amount":-8000,"date":"2025-03-15","label":"Tandarts"}])"));
  // Both ends of the period are included, so 31 March counts. The other transaction is marked as a
  // transfer and is not spending.
  EXPECT_EQ(sections[1]["rows"], json::parse(R"([{"amount":-4512,"date":"2025-03-31","label":"Albert Heijn"}])"));
  // Balances are worked out from payments on or after the baseline date. d1 is found through its
  // event id: 500 - 600 would be negative, so it stops at 0. d2 is 10000 - 2500 = 7500, because
  // the 7000 was paid the day before the baseline.
  EXPECT_EQ(sections[2]["rows"],
            json::parse(R"([{"amount":0,"label":"Studieschuld"},{"amount":7500,"label":"Lening"}])"));
  EXPECT_EQ(sections[3]["rows"], json::parse(R"([{"amount":320000,"frequency":"monthly","label":"Salaris"},
    {"amount":12000,"date":"2025-03-01","label":"Teruggave"}])"));
  // This section lists payments by period, so the January payment is absent here although it did
  // lower the balance of d1.
  EXPECT_EQ(sections[4]["rows"], json::parse(R"([{"amount":2500,"date":"2025-03-02","label":"Aflossing lening"}])"));

  // Only the boolean true turns names on; a missing key, the text "true" and the number 1 do not.
  // Without names a row gets its category or a fixed general word, so no personal description ends
  // up in the file.
  for (json names : {json(), json("true"), json(1)}) {
    auto anonymous = build_coach_share(administration(), selection({"bank", "debts", "payments"}, names), 9);
    ASSERT_TRUE(anonymous.ok());
    EXPECT_EQ((*anonymous)["includesNames"], false);
    EXPECT_EQ((*anonymous)["sections"][0]["rows"][0]["label"], "Boodschappen");
    EXPECT_EQ((*anonymous)["sections"][1]["rows"][0]["label"], "Schuld");
    EXPECT_EQ((*anonymous)["sections"][2]["rows"][0]["label"], "Geregistreerde betaling");
  }
}

TEST(PremiumCoachShare, SelectionRefusals) {
  const json doc = administration();
  // Six sections get the same sentence as none, because the count is checked before duplicates. 28
  // February is a real date but lies before the start. A selection that is no object fails at the
  // first field that is read, the start date.
  const struct {
    json selection;
    std::string sentence;
  } cases[] = {
      {json{{"from", "2025-02-30"}, {"to", "2025-03-31"}, {"sections", {"bank"}}}, "Kies een geldige begindatum."},
      {json{{"from", "2025-03-01"}, {"to", "2025-02-28"}, {"sections", {"bank"}}}, "Kies een geldige einddatum."},
      {selection(json::array()), "Kies minstens één onderdeel om te delen."},
      {selection({"income", "expenses", "bank", "debts", "payments", "income"}),
       "Kies minstens één onderdeel om te delen."},
      {selection({"debts", "debts"}), "Een onderdeel is dubbel gekozen."},
      {selection({"bank", 3}), "Een gekozen onderdeel is ongeldig."},
      {selection({"spaargeld"}), "Dit onderdeel kan niet worden gedeeld."},
      {json("geen object"), "Kies een geldige begindatum."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(error_of(build_coach_share(doc, c.selection, 0)), c.sentence) << c.selection.dump();
}

// A vault whose ledger is filled at construction, so a test can preview at once and change the
// ledger afterwards through set_administration.
struct CoachWorld : VaultWorld {
  std::filesystem::path out = w.fx.dir.path() / "gedeeld.tessaryn-coach";
  CoachWorld() { set_administration(administration()); }
  void set_administration(const json& doc) { w.write_record(owner, vault::kLedgerKey, doc.dump()); }
  // The password decides the mode: without one the call returns a preview, with one it exports.
  Result<nlohmann::ordered_json> share(const json& sel, std::optional<std::string> password) {
    return premium_coach_export(ctx, token, sel, password);
  }
};

TEST(PremiumCoachShare, PreviewThenExportOnlyOfTheApprovedContent) {
  CoachWorld c;
  json sel = selection({"debts", "payments"}, true);
  auto preview = c.share(sel, std::nullopt);
  ASSERT_TRUE(preview.ok()) << preview.error().message;
  const std::string id = (*preview)["snapshotId"];
  EXPECT_EQ(id.size(), 44u);
  EXPECT_EQ((*preview)["preview"]["createdAt"], 1'750'000'000);
  EXPECT_TRUE(c.dialogs.seen.empty());

  // An export without the snapshot id from a preview is refused as if the ledger had changed, so
  // the user has to see the content before it can be saved.
  EXPECT_EQ(
      error_of(c.share(sel, std::string(kPassword))),
      "Je administratie is na het voorbeeld gewijzigd. Bekijk de gedeelde inhoud opnieuw voordat je deze bewaart.");
  sel["expectedSnapshot"] = id;

  // A later moment does not change the id; a change outside the chosen sections does not either.
  c.clock.set_unix_seconds(1'750'007'200);
  json doc = administration();
  doc["bankTransactions"][0]["amount"] = -1;
  c.set_administration(doc);
  // A bad password is still reported as such when the snapshot id is present.
  EXPECT_EQ(error_of(c.share(sel, std::string("kort"))), kPasswordRule);

  c.dialogs.answers.push_back(c.w.fx.dir.path() / "gedeeld.TESSARYN-COACH");
  EXPECT_EQ(error_of(c.share(sel, std::string(kPassword))), "Bewaar het bestand met de extensie .tessaryn-coach.");
  c.dialogs.answers.push_back(c.out);
  auto saved = c.share(sel, std::string(kPassword));
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(), R"({"saved":true})");
  EXPECT_EQ(c.dialogs.seen.back().suggested_name, "Tessaryn-gedeeld-overzicht.tessaryn-coach");

  // This is the March payment on d2. It changes a payment row and also the balance of d2, from
  // 7500 to 7400, so the approved id no longer matches.
  doc["payments"][1]["amount"] = 2600;
  c.set_administration(doc);
  EXPECT_EQ(
      error_of(c.share(sel, std::string(kPassword))),
      "Je administratie is na het voorbeeld gewijzigd. Bekijk de gedeelde inhoud opnieuw voordat je deze bewaart.");

  c.dialogs.answers.push_back(c.out);
  auto opened = premium_coach_import(c.ctx, c.token, kPassword);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ((*opened)["readOnly"], true);
  // The opened file has a later creation time than the preview, yet it gives the same id: what was
  // saved is what was approved.
  EXPECT_EQ(coach_snapshot_id(json::parse((*opened)["preview"].dump())), id);
  EXPECT_EQ(c.dialogs.seen.back().title, "Begeleidersbestand alleen-lezen openen");
}

TEST(PremiumCoachShare, ImportChecksTheSharedContent) {
  CoachWorld c;
  auto cancelled = premium_coach_import(c.ctx, c.token, kPassword);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());

  // Starts from content the builder itself made, then spoils one field per copy, so each refusal
  // has a single cause.
  auto content = build_coach_share(administration(), selection({"payments"}), 1);
  ASSERT_TRUE(content.ok());
  json big = *content;
  // Amounts are limited on import too, since a file does not have to come from this program's own
  // export.
  big["sections"][0]["rows"][0]["amount"] = 1'000'000'001;
  json bad_date = *content;
  bad_date["sections"][0]["rows"][0]["date"] = "2025-13-01";
  json bad_section = *content;
  bad_section["sections"][0]["id"] = "spaargeld";
  json bad_format = *content;
  bad_format["format"] = "tessaryn-modulebackup";
  // Each text is sealed with the right kind and password, so decryption succeeds and the sentence
  // must come from the check of the content.
  const struct {
    std::string plaintext;
    std::string sentence;
  } cases[] = {
      {big.dump(), "Een gedeelde regel is ongeldig."},
      {bad_date.dump(), "Een gedeelde regel is ongeldig."},
      {bad_section.dump(), "Het begeleidersbestand bevat ongeldige onderdelen."},
      {bad_format.dump(), "Dit is geen geldig Tessaryn-begeleidersbestand."},
      {"{niet json", "Het deelbestand bevat ongeldige gegevens."},
  };
  for (const auto& k : cases) {
    const auto file = seal(kCoachFile, k.plaintext);
    std::ofstream(c.out, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    c.dialogs.answers.push_back(c.out);
    EXPECT_EQ(error_of(premium_coach_import(c.ctx, c.token, kPassword)), k.sentence);
  }
  // A module backup offered as a coach file.
  const auto other = seal(kModuleBackupFile, content->dump());
  std::ofstream(c.out, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(other.data()), static_cast<std::streamsize>(other.size()));
  c.dialogs.answers.push_back(c.out);
  EXPECT_EQ(error_of(premium_coach_import(c.ctx, c.token, kPassword)), kWrongKind);

  // With the ledger record gone, even a preview has nothing to build from and gets its own
  // sentence instead of an empty share.
  c.w.exec("DELETE FROM profile_records");
  EXPECT_EQ(error_of(c.share(selection({"bank"}), std::nullopt)), "Je administratie is nog leeg.");
}

}  // namespace
}  // namespace tessaryn::premium
