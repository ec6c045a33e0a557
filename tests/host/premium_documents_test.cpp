/*
 * Tests the document store of the vault through import, list, export and remove, and its helpers
 * for names, types, text, record keys and chosen files on their own. A document lives in two
 * places: an entry in the index array under kDocumentIndexKey, and a record under "__premium_doc_"
 * plus its id that holds the bytes as base64. Tests overwrite either one directly to reach a limit
 * or a damaged state. File dialogs are answered from a queue in VaultWorld, and an empty queue
 * means the user cancelled.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "../fixtures/premium/premium_world.h"
#include "common/base64.h"
#include "common/uuid.h"
#include "premium/documents.h"
#include "premium/documents_files.h"
#include "vault/record_store.h"

namespace tessaryn::premium {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// One sentence covers both limits, the number of documents and their total size.
constexpr const char* kVaultFull =
    "De kluis ondersteunt maximaal 200 documenten en 50 MB. Verwijder eerst een document of bewaar een eigen "
    "versleutelde reservekopie.";
// Given for an extension that is not accepted, for content that does not fit its extension and for
// text that is not valid.
constexpr const char* kWrongType =
    "Kies een geldige PDF, UTF-8 tekst/CSV, PNG, JPG of WebP van maximaal 10 MB. Uitvoerbare bestanden worden niet "
    "opgeslagen.";
constexpr const char* kNotInIndex = "Dit document hoort niet bij de geopende administratie.";
// A well-formed id that no import handed out, so the tests can use it for a document missing from
// the index.
constexpr const char* kId = "0f8e2a6c-3b1d-4c5e-9f7a-1b2c3d4e5f60";

// The "(ok) " prefix keeps a success from being taken for an error sentence, and a failed
// comparison then prints the value that came back.
std::string error_of(const Result<nlohmann::ordered_json>& r) {
  return r.ok() ? "(ok) " + r.value().dump() : r.error().message;
}
std::string error_of(const Result<std::string>& r) { return r.ok() ? "(ok) " + r.value() : r.error().message; }

// Builds index entries only, with no records behind them, so size_each can claim megabytes at no
// cost. The counter is padded to twelve digits to keep each id well formed: 198 becomes
// 000000000198.
json filler_entries(std::size_t count, std::uint64_t size_each, std::string text = "") {
  json index = json::array();
  for (std::size_t i = 0; i < count; ++i)
    index.push_back(
        {{"id", "00000000-0000-4000-8000-" + std::string(12 - std::to_string(i).size(), '0') + std::to_string(i)},
         {"name", "x.txt"},
         {"mime", "text/plain"},
         {"size", size_each},
         {"text", text},
         {"searchStatus", "tekst"},
         {"createdAt", 1}});
  return index;
}

// Characters outside the kept set are removed, not replaced: "../../etc/passwd" loses its slashes
// and keeps its four dots. When nothing is left the fixed name takes over, and 200 letters are cut
// to 150.
TEST(PremiumDocumentNames, SanitizeKeepsLettersDigitsAndTheAllowedMarks) {
  const std::string long_name(200, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"Factuur 2024 (1).pdf", "Factuur 2024 (1).pdf"},
      {"../../etc/passwd", "....etcpasswd"},
      {"huur;rm -rf *.txt", "huurrm -rf .txt"},
      {"Überweisung_é.pdf", "Überweisung_é.pdf"},
      {"€€€!", "Tessaryn-document"},
      {"", "Tessaryn-document"},
      {long_name, std::string(150, 'a')},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(PremiumDocumentTypes, TheExtensionMustAgreeWithTheContent) {
  // An empty mime means the file must be refused. The explicit lengths and the s suffix keep NUL
  // bytes in the content, where a plain literal would stop at the first one.
  const struct {
    std::string name, content, mime;
  } cases[] = {
      {"contract.PDF", "%PDF-1.7 rest", "application/pdf"},
      {"leeg.txt", "", "text/plain"},
      {"lijst.csv", "a;b\r\n\xC3\xA9", "text/plain"},
      {"foto.png", std::string("\x89PNG\r\n\x1A\n", 8) + "data", "image/png"},
      {"foto.jpeg", "\xFF\xD8\xFF\xE0", "image/jpeg"},
      {"foto.webp", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"foto.png", "\xFF\xD8\xFF\xE0", ""},
      {"kort.pdf", "%PDF", ""},
      {"nul.txt", std::string("a\0b", 3), ""},
      {"kapot.txt", "\xC3", ""},
      {"programma.exe", "MZ", ""},
      {"Tessaryn-document", "%PDF-1.4", ""},
  };
  for (const auto& c : cases) {
    auto r = sniff_document_type(c.name, bytes_of(c.content));
    if (c.mime.empty()) {
      EXPECT_EQ(error_of(r), kWrongType) << c.name;
    } else {
      EXPECT_EQ(error_of(r), "(ok) " + c.mime) << c.name;
    }
  }
}

TEST(PremiumDocumentText, TextFilesPdfsAndImages) {
  // Of these five bytes the NUL is dropped and 0xFF, which is never valid in UTF-8, becomes the
  // three-byte replacement character; the other letters stay.
  auto [plain, plain_status] = extract_document_text("text/plain", bytes_of(std::string("a\0b\xFFz", 5)));
  EXPECT_EQ(plain, "ab\xEF\xBF\xBDz");
  EXPECT_EQ(plain_status, "tekst");

  // Five characters over the limit of 100,000 are cut off, without an error.
  auto [long_text, _] = extract_document_text("text/plain", bytes_of(std::string(100'005, 'x')));
  EXPECT_EQ(long_text.size(), 100'000u);

  // The path starts from the source folder set at build time, so the test does not depend on where
  // it is run.
  const std::string fixtures = std::string(TESSARYN_SOURCE_DIR) + "/tests/fixtures/premium/";
  const std::string pdf = read_all(fixtures + "with-text.pdf");
  auto [pdf_text, pdf_status] = extract_document_text("application/pdf", bytes_of(pdf));
  EXPECT_EQ(pdf_status, "pdf-tekst");
  EXPECT_NE(pdf_text.find("Huurcontract Kluisstraat"), std::string::npos) << pdf_text;

  // A readable PDF without text gives the same status as a damaged one or an image: nothing to
  // search, but no error.
  const std::string scan = read_all(fixtures + "scan-without-text.pdf");
  EXPECT_EQ(extract_document_text("application/pdf", bytes_of(scan)),
            std::make_pair(std::string(), std::string("geen-tekst")));
  // A damaged PDF never fails the import.
  EXPECT_EQ(extract_document_text("application/pdf", bytes_of("%PDF-garbage")).second, "geen-tekst");
  EXPECT_EQ(extract_document_text("image/png", bytes_of("\x89PNG")).second, "geen-tekst");
}

// The key is always built from the lowercase form with hyphens, so one document cannot end up
// under two keys through a different spelling.
TEST(PremiumDocumentIds, EveryUuidSpellingGivesTheLowercaseKey) {
  const std::string key = std::string("__premium_doc_") + kId;
  for (std::string form : {std::string(kId), std::string("0F8E2A6C-3B1D-4C5E-9F7A-1B2C3D4E5F60"),
                           std::string("0f8e2a6c3b1d4c5e9f7a1b2c3d4e5f60"), "{" + std::string(kId) + "}",
                           "urn:uuid:" + std::string(kId)}) {
    auto r = document_record_key(form);
    EXPECT_EQ(error_of(r), "(ok) " + key) << form;
  }
  // Too short, not an id at all, and one character too long: none of them may become part of a
  // record key.
  for (const std::string& bad :
       {std::string(), std::string("0f8e2a6c"), std::string("../../x"), std::string(kId) + "0"})
    EXPECT_EQ(error_of(document_record_key(bad)), "Het documentnummer is ongeldig.") << bad;
}

TEST(PremiumDocumentImport, StoresTheFileAndItsEntryAndListsIt) {
  VaultWorld v;
  // The name and the content are treated differently: the exclamation mark goes from the stored
  // name, while the 13 bytes are kept as they are.
  auto r = v.import("Notitie bij huur!.txt", "Huur 750 euro");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(v.dialogs.seen.at(0).title, "Document veilig toevoegen aan de lokale kluis");
  EXPECT_EQ(v.dialogs.seen.at(0).extensions.size(), 7u);
  const std::string id = (*r)["id"];
  EXPECT_TRUE(common::is_canonical_uuid(id));
  EXPECT_EQ((*r)["name"], "Notitie bij huur.txt");
  EXPECT_EQ((*r)["mime"], "text/plain");
  EXPECT_EQ((*r)["size"], 13);
  EXPECT_EQ((*r)["text"], "Huur 750 euro");
  EXPECT_EQ((*r)["searchStatus"], "tekst");
  EXPECT_EQ((*r)["createdAt"], 1'750'000'000);
  // The record holds the file itself as base64 under its own key; the index entry holds the
  // searchable text.
  EXPECT_EQ(v.w.read_record(v.owner, "__premium_doc_" + id), common::base64_encode(bytes_of("Huur 750 euro")));

  auto list = v.run("list");
  ASSERT_TRUE(list.ok());
  // Comparing the dumped text also pins the order of the fields, so list must return the entry
  // just as import did.
  EXPECT_EQ(list->dump(), R"({"documents":[)" + r->dump() + "]}");
}

TEST(PremiumDocumentImport, CancelRefusalsAndTheVaultLimits) {
  VaultWorld v;
  // No answer is queued, so the dialog counts as cancelled: a success with null, and an index that
  // stays empty.
  auto cancelled = v.run("import");
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(v.index(), json::array());

  EXPECT_EQ(error_of(v.import("foto.png", "\xFF\xD8\xFF\xE0")), kWrongType);
  // Nothing but marks outside the kept set: stored name has no extension, so the type check refuses it.
  EXPECT_EQ(error_of(v.import("€€€", "%PDF-1.4")), kWrongType);

  // 199 entries leave room for one: the import to 200 succeeds and the next is refused.
  v.write_index(filler_entries(199, 1));
  ASSERT_TRUE(v.import("200.txt", "de tweehonderdste").ok());
  EXPECT_EQ(v.index().size(), 200u);
  EXPECT_EQ(error_of(v.import("201.txt", "een te veel")), kVaultFull);

  // The limit is 50 x 1024 x 1024 = 52,428,800 bytes. 52,428,790 plus the 10 imported bytes meets
  // it exactly; one byte more, below, is refused.
  v.write_index(filler_entries(1, 52'428'790));
  EXPECT_TRUE(v.import("precies.txt", "0123456789").ok());
  v.write_index(filler_entries(1, 52'428'791));
  EXPECT_EQ(error_of(v.import("teveel.txt", "0123456789")), kVaultFull);
}

TEST(PremiumDocumentImport, TheTextBudgetCutsAtACharacterBoundary) {
  VaultWorld v;
  // All texts in the index share a budget of 2,000,000 bytes, so 10 are left. The new text has 13:
  // 'a' and four two-byte characters make 9, and the fifth would end at byte 11.
  v.write_index(filler_entries(1, 1, std::string(1'999'990, 't')));
  // 'a' and then two-byte characters: ten bytes would split the fifth one.
  auto r = v.import("tekst.txt", "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ((*r)["text"], "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");
  // Only the searchable text is cut; the size is still that of the whole file.
  EXPECT_EQ((*r)["size"], 13);
}

TEST(PremiumDocumentRemove, OnlyIndexedDocumentsComparedByteWise) {
  VaultWorld v;
  auto r = v.import("a.txt", "alfa");
  ASSERT_TRUE(r.ok());
  const std::string id = (*r)["id"];

  // The record exists but no index entry names it, and the refusal shows that the index decides
  // what belongs to the vault.
  v.w.write_record(v.owner, std::string("__premium_doc_") + kId, "b3JwaGFu");
  EXPECT_EQ(error_of(v.run("remove", std::string(kId))), kNotInIndex);
  // document_record_key would accept this spelling, but the id is compared with the index exactly,
  // so uppercase does not match.
  std::string upper = id;
  // toupper needs a value in the range of unsigned char, hence the inner cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(error_of(v.run("remove", upper)), kNotInIndex);
  EXPECT_EQ(error_of(v.run("remove")), "Kies eerst een document.");
  EXPECT_EQ(error_of(v.run("rename", id)), "Deze documentactie is onbekend.");

  auto removed = v.run("remove", id);
  ASSERT_TRUE(removed.ok()) << removed.error().message;
  EXPECT_EQ(removed->dump(), R"({"removed":true})");
  // A removal has to clear both places, the index entry and the record.
  EXPECT_EQ(v.index(), json::array());
  EXPECT_FALSE(v.w.read_record(v.owner, "__premium_doc_" + id));
}

TEST(PremiumDocumentExport, WritesTheBytesAndRechecksTheSessionAfterTheDialog) {
  VaultWorld v;
  // The count of 19 takes in the literal's closing NUL, so the content has a NUL inside, one at
  // its end and a byte that is not UTF-8. An export that treated it as text would change it.
  const std::string content = std::string("%PDF-1.4\n\0\xFF binary", 19);
  auto r = v.import("Contract (getekend).pdf", content);
  ASSERT_TRUE(r.ok()) << r.error().message;
  const std::string id = (*r)["id"];

  // The answer queued for the import has been used up, so this dialog is cancelled, yet it still
  // records the title and name it was offered.
  auto cancelled = v.run("export", id);
  ASSERT_TRUE(cancelled.ok());
  EXPECT_TRUE(cancelled->is_null());
  EXPECT_EQ(v.dialogs.seen.back().title, "Kopie buiten de versleutelde kluis bewaren");
  EXPECT_EQ(v.dialogs.seen.back().suggested_name, "Contract (getekend).pdf");
  EXPECT_TRUE(v.dialogs.seen.back().filter_name.empty());

  const auto out = v.w.fx.dir.path() / "kopie.pdf";
  v.dialogs.answers.push_back(out);
  auto saved = v.run("export", id);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(), R"({"saved":true})");
  EXPECT_EQ(read_all(out), content);

  // The index entry stays in place, so the two failures below come from the record: first
  // unreadable, then gone. No dialog answer is queued, and a cancel would have given null, so the
  // record is checked before that point.
  v.w.write_record(v.owner, "__premium_doc_" + id, "not base64!");
  EXPECT_EQ(error_of(v.run("export", id)), "Het document is beschadigd.");
  v.w.exec("DELETE FROM profile_records WHERE key='__premium_doc_" + id + "'");
  EXPECT_EQ(error_of(v.run("export", id)), "Het document ontbreekt.");
}

TEST(PremiumDocumentExport, LockingDuringTheDialogWritesNothing) {
  VaultWorld v;
  auto r = v.import("a.txt", "alfa");
  ASSERT_TRUE(r.ok());
  const auto out = v.w.fx.dir.path() / "nooit.txt";
  v.dialogs.answers.push_back(out);
  // Ends the session while the dialog is open. The user still picks a path, so only a new look at
  // the session after the dialog can stop the write.
  v.dialogs.while_open = [&] { v.w.vault().session.reset(); };
  auto saved = v.run("export", (*r)["id"].get<std::string>());
  EXPECT_FALSE(saved.ok());
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(PremiumDocumentIndex, ACorruptIndexBlocksEveryOperation) {
  VaultWorld v;
  // Valid JSON of the wrong shape. Import must refuse it as well, because writing a new index over
  // it would lose what was there.
  v.w.write_record(v.owner, kDocumentIndexKey, R"({"not":"an array"})");
  EXPECT_EQ(error_of(v.run("list")), "De documentenindex is ongeldig.");
  EXPECT_EQ(error_of(v.import("a.txt", "alfa")), "De documentenindex is ongeldig.");
  EXPECT_EQ(error_of(v.run("remove", std::string(kId))), "De documentenindex is ongeldig.");
  // One entry over the limit of 200 gets a sentence of its own, apart from the wrong shape above.
  v.write_index(filler_entries(201, 1));
  EXPECT_EQ(error_of(v.run("list")), "De documentenindex is te groot.");
}

TEST(PremiumChosenFiles, OnlyRegularFilesUpToTheCap) {
  VaultWorld v;
  const auto dir = v.w.fx.dir.path();
  const auto exact = v.file("exact.bin", std::string(1000, 'x'));
  // The cap is inclusive: 1000 bytes pass at 1000 and fail at 999.
  EXPECT_EQ(read_chosen_file(exact, 1000).value().size(), 1000u);
  const std::string not_regular = "Het gekozen bestand is geen normaal bestand of is te groot.";
  EXPECT_EQ(read_chosen_file(exact, 999).error().message, not_regular);
  EXPECT_EQ(read_chosen_file(dir, 1000).error().message, not_regular);
  // The link points to a file that was just read without trouble, so it is refused for being a
  // link.
  std::filesystem::create_symlink(exact, dir / "link.bin");
  EXPECT_EQ(read_chosen_file(dir / "link.bin", 1000).error().message, not_regular);
  EXPECT_EQ(read_chosen_file(dir / "missing.bin", 1000).error().message,
            "Het gekozen bestand kan niet worden geopend.");

  EXPECT_EQ(write_chosen_file(dir / "no-such-dir" / "f", bytes_of("x")).error().message,
            "Het bestand kon niet volledig worden bewaard. Kies een andere locatie.");
  // Four bytes replace a thousand, so any remainder of the old content would show in the
  // comparison.
  ASSERT_TRUE(write_chosen_file(exact, bytes_of("kort")).ok());
  EXPECT_EQ(read_all(exact), "kort");
}

TEST(PremiumChosenFiles, TheDocumentCapIsTenMebibytes) {
  VaultWorld v;
  // Both files are sized from kDocumentFileCap, so the test checks the edge itself: the cap is
  // accepted and one byte more is refused.
  const auto exact = v.file("groot.txt", std::string(kDocumentFileCap, 'a'));
  ASSERT_TRUE(read_chosen_file(exact, kDocumentFileCap).ok());
  const auto over = v.file("groter.txt", std::string(kDocumentFileCap + 1, 'a'));
  EXPECT_EQ(read_chosen_file(over, kDocumentFileCap).error().message,
            "Het gekozen bestand is geen normaal bestand of is te groot.");
}

}  // namespace
}  // namespace tessaryn::premium
