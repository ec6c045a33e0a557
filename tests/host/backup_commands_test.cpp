// The backup commands end to end on a real temporary folder: a parent session, scripted dialogs, a
// cheap derivation, a monotonic clock the test moves, and a writer that can fail part-way.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "backup/backup_commands.h"
#include "backup/backup_sentences.h"
#include "backup/sealed_file.h"
#include "household/household.h"
#include "vault/sentences.h"
#include "vault_test_support.h"

namespace tessaryn::backup {
namespace {

namespace s = sentences;
using Json = nlohmann::ordered_json;
using testing::kAccountX;

// Stands in for the slow key derivation with one keyed hash, the salt serving as the key. The
// result depends on both password and salt, so a wrong password still yields a wrong key and
// decryption fails as it would in earnest.
class CheapDerivation final : public vault::KeyDerivation {
 public:
  Result<SecureBytes> derive(std::span<const std::uint8_t> credential,
                             std::span<const std::uint8_t> salt) const override {
    ++calls;
    SecureBytes key(32);
    crypto_generichash(key.data(), key.size(), credential.data(), credential.size(), salt.data(), salt.size());
    return key;
  }
  // Counts derivations so tests can prove that a refusal came before the expensive step. It is
  // mutable because derive is const.
  mutable int calls = 0;
};

// Answers from preset fields instead of showing a window. An empty answer means the user
// cancelled, and the recorded proposals and open count show whether a dialog was reached at all.
class ScriptedDialogs final : public BackupDialogs {
 public:
  std::optional<std::filesystem::path> save_backup(const std::string& suggested_name) override {
    proposed.push_back(suggested_name);
    // Runs while the dialog is notionally on screen, so a test can change the session between the
    // command's check before the dialog and the one after it.
    if (while_open) while_open();
    return save_answer;
  }
  std::optional<std::filesystem::path> open_backup() override {
    ++opened;
    if (while_open) while_open();
    return open_answer;
  }
  std::optional<std::filesystem::path> save_answer;
  std::optional<std::filesystem::path> open_answer;
  std::function<void()> while_open;
  std::vector<std::string> proposed;
  int opened = 0;
};

// Writes the first `fail_after` bytes for real, then reports a full disk.
class FailingWriter final : public platform::WriteSteps {
 public:
  std::error_code write(const platform::UniqueFd& fd, std::span<const std::uint8_t> bytes) override {
    // The limit applies to a single write call, not to a running total. A call at or below it goes
    // through whole; a larger one leaves a real partial file behind before the error.
    if (fail_after && bytes.size() > *fail_after) {
      if (WriteSteps::write(fd, bytes.first(*fail_after))) return std::make_error_code(std::errc::io_error);
      return std::make_error_code(std::errc::no_space_on_device);
    }
    return WriteSteps::write(fd, bytes);
  }
  std::error_code sync(const platform::UniqueFd& fd) override {
    if (fail_sync) return std::make_error_code(std::errc::io_error);
    return WriteSteps::sync(fd);
  }
  std::optional<std::size_t> fail_after;
  bool fail_sync = false;
};

// The smallest ledger these tests use as a valid one. Round trips compare against this exact text,
// so with no child profiles the export has to leave it byte for byte unchanged.
const std::string kLedger =
    R"({"version":1,"recurring":[{"id":"r1","name":"Huur"}],"invoices":[],"debts":[],"payments":[],"settings":{}})";
constexpr const char* kPassword = "mijn-back-up-2024!";

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void write_file(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Turns success into "ok", so an expected refusal that unexpectedly succeeds shows up as a plain
// string mismatch.
std::string message(const Result<Json>& r) { return r ? std::string("ok") : r.error().message; }

// Member order matters here. The vault and the lifecycle state are built from fx, so fx comes
// first, and services refers to the members declared above it. The constructor then opens a
// session, whose token the helpers pass to each command.
struct BackupCommands : ::testing::Test {
  testing::VaultFixture fx;
  vault::DesktopState state{"https://api.example/api/tessaryn/", fx.dir.path() / "data", platform::UniqueFd(),
                            make_vault()};
  lifecycle::LifecycleState lifecycle{fx.dir.path() / "data", {}, fx.random};
  BackupState backups;
  CheapDerivation kdf;
  ScriptedDialogs dialogs;
  FailingWriter writer;
  // Time stands still unless a test moves it. Starting at 1000 hours leaves room to wind back, and
  // services reads the current value through its lambda, so a change counts from the next command
  // on.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  BackupServices services{state, lifecycle, backups, kdf, fx.random, dialogs, writer, [this] { return now; }};
  std::filesystem::path folder = fx.dir.path() / "backups";
  std::string token;

  BackupCommands() {
    // sodium_init answers 1 when the library was already initialised, so only a negative value is
    // a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    std::filesystem::create_directories(folder);
    auto lock = state.vault.lock();
    token = vault::open_session(**lock, testing::summary(kAccountX), SecureBytes(32)).token;
  }

  vault::VaultState make_vault() {
    // The export adds the children's journals, so the family tables are put in place before the
    // vault goes into the desktop state.
    auto v = fx.make_vault();
    if (!household::create_child_profiles_table(v.connection) || !household::create_household_links_table(v.connection))
      throw std::runtime_error("family tables");
    return v;
  }

  Result<Json> export_to(const std::filesystem::path& path, const std::string& contents = kLedger,
                         const std::string& password = kPassword, const std::string& suggested = "Huishouden.json") {
    // The dialog's answer has to be set before the command runs, because the command asks for it
    // during the call. Tests of a cancelled dialog therefore call the command directly.
    dialogs.save_answer = path;
    return desktop_export(services, token, contents, suggested, password);
  }
  Result<Json> pick(const std::filesystem::path& path) {
    dialogs.open_answer = path;
    return desktop_backup_pick(services, token);
  }
  // Picks the file and answers the selection token.
  std::string pick_token(const std::filesystem::path& path, const char* kind = "encrypted") {
    auto r = pick(path);
    EXPECT_TRUE(r) << message(r);
    // After a failed pick the helper answers an empty token, so the test carries on to its next
    // expectation instead of reading a missing result.
    if (!r) return {};
    EXPECT_EQ((*r)["kind"], kind);
    return (*r)["token"].get<std::string>();
  }
  Result<Json> decrypt(const std::string& selection, const std::string& password = kPassword) {
    return desktop_backup_decrypt(services, token, selection, password);
  }
  bool has_selection() {
    // Looks into the slot directly under its lock, so checking for a selection cannot itself
    // expire or consume one.
    auto lock = backups.slot->lock();
    return lock && (*lock)->has_value();
  }
  std::filesystem::path sealed_backup(const char* name = "oud.tessaryn") {
    const auto path = folder / name;
    // Goes through the real export, so it uses the save dialog and one key derivation. Tests that
    // count calls or set while_open have to allow for that.
    auto r = export_to(path);
    EXPECT_TRUE(r) << message(r);
    return path;
  }
  void lock_account() {
    auto lock = state.vault.lock();
    vault::end_session(**lock);
  }
};

TEST_F(BackupCommands, ExportPickDecryptRoundTrip) {
  const auto path = folder / "Huishouden.tessaryn";
  // The suggestion loses its folders, the characters * and ? and its .json ending, which leaves
  // "Huishouden.tessaryn" as the proposed name.
  auto exported = export_to(path, kLedger, kPassword, "C:\\Users\\An\\Huis*houden?.json");
  ASSERT_TRUE(exported) << message(exported);
  EXPECT_EQ(*exported, Json(path.string()));
  ASSERT_EQ(dialogs.proposed, std::vector<std::string>{"Huishouden.tessaryn"});

  const std::string bytes = read_file(path);
  // A sealed file is 65 bytes longer than its text: 16 for the magic, 1 for the version and 48 for
  // the rest of the format.
  ASSERT_EQ(bytes.size(), kLedger.size() + 65);
  // The magic is 15 letters and signs plus a zero byte. The explicit length is needed, since a
  // plain C string would stop before that zero.
  EXPECT_EQ(bytes.substr(0, 16), std::string("TESSARYN-BACKUP\0", 16));
  EXPECT_EQ(bytes[16], 1);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the backup. The mask strips the file type bits from the mode.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  auto picked = pick(path);
  ASSERT_TRUE(picked) << message(picked);
  ASSERT_EQ(picked->size(), 3u);
  // The ordered JSON type keeps insertion order, so these iterator checks pin the order of the
  // keys as well as their names.
  EXPECT_EQ(picked->begin().key(), "token");
  EXPECT_EQ((*picked)["token"].get<std::string>().size(), 43u);
  EXPECT_EQ((*picked)["kind"], "encrypted");
  EXPECT_EQ((*picked)["fileName"], "Huishouden.tessaryn");
  EXPECT_EQ(std::next(picked->begin(), 1).key(), "kind");
  EXPECT_EQ(std::next(picked->begin(), 2).key(), "fileName");

  const std::string selection = (*picked)["token"];
  auto text = decrypt(selection);
  ASSERT_TRUE(text) << message(text);
  EXPECT_EQ(*text, Json(kLedger));
  // Consumed: the same token is gone.
  EXPECT_FALSE(has_selection());
  EXPECT_EQ(message(decrypt(selection)), s::kSelectionExpired);
}

TEST_F(BackupCommands, WrongPasswordCanBeRetriedWithTheSameToken) {
  const auto selection = pick_token(sealed_backup());
  // Neither a wrong password nor one that breaks the password rule consumes the selection, so the
  // user can try again without picking the file anew.
  EXPECT_EQ(message(decrypt(selection, "een verkeerd wachtwoord")), s::kWrongPassword);
  EXPECT_EQ(message(decrypt(selection, "te kort")), s::kPasswordRule);
  EXPECT_TRUE(has_selection());
  // One second inside the limit. With the refusal at 301 seconds in the next test, this brackets a
  // lifetime of about five minutes.
  now += std::chrono::seconds(299);
  auto text = decrypt(selection);
  ASSERT_TRUE(text) << message(text);
  EXPECT_EQ(*text, Json(kLedger));
}

TEST_F(BackupCommands, DecryptAfter301SecondsIsRefusedAndTheSelectionIsGone) {
  const auto selection = pick_token(sealed_backup());
  now += std::chrono::seconds(301);
  // Taken after sealed_backup, which already used a derivation. The unchanged count below shows
  // that expiry is decided before any key is derived.
  const int derivations = kdf.calls;
  EXPECT_EQ(message(decrypt(selection)), s::kSelectionExpired);
  EXPECT_FALSE(has_selection());
  EXPECT_EQ(kdf.calls, derivations);
  // Winding back does not bring it back.
  now -= std::chrono::seconds(301);
  EXPECT_EQ(message(decrypt(selection)), s::kSelectionExpired);
}

TEST_F(BackupCommands, ExpiryThreadDropsAnExpiredSelection) {
  // The thread gets no clock from the services, so the deadline comes from the real steady clock
  // and not from the fixture's now. It has passed by the time the thread looks.
  BackupSelection old{"t", token, SecureBytes(std::string_view("x")), std::chrono::steady_clock::now(), false};
  ASSERT_TRUE(store_backup_selection(backups, std::move(old)));
  auto thread = start_backup_expiry_thread(backups.slot, std::chrono::milliseconds(5));
  // Waits at most 400 times 5 ms, about two seconds, and stops as soon as the selection is gone.
  for (int i = 0; i < 400 && has_selection(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_FALSE(has_selection());
  backups.slot.reset();  // ends the thread
  // The join has to follow the reset, or it would wait for a thread that was never told to stop.
  // has_selection cannot be used from here on, because it reaches through the slot.
  thread.join();
}

TEST_F(BackupCommands, SelectionBelongsToItsKindTokenAndSession) {
  const auto legacy_file = folder / "oud.json";
  write_file(legacy_file, kLedger);
  const auto legacy = pick_token(legacy_file, "legacy");
  // A selection of the wrong kind gets the same sentence as an expired one, yet it stays in place.
  EXPECT_EQ(message(decrypt(legacy)), s::kSelectionExpired);
  EXPECT_TRUE(has_selection());

  const auto encrypted = pick_token(sealed_backup());
  EXPECT_EQ(message(desktop_backup_legacy(services, token, encrypted, true)), s::kSelectionExpired);
  // A token of the usual 43 characters that was never issued.
  EXPECT_EQ(message(decrypt(std::string(43, 'A'))), s::kSelectionExpired);
  EXPECT_EQ(message(decrypt(legacy)), s::kSelectionExpired);  // replaced by the newer pick

  // A new session (lock, unlock) does not inherit the selection.
  const auto old_token = token;
  {
    // The inner scope releases the vault lock before the next command, which has to check the
    // session itself.
    auto lock = state.vault.lock();
    token = vault::open_session(**lock, testing::summary(kAccountX), SecureBytes(32)).token;
  }
  // The session is valid here but did not make the pick, so the selection counts as gone. With the
  // old token below, the session check fails first and gives a different sentence.
  EXPECT_EQ(message(decrypt(encrypted)), s::kSelectionExpired);
  token = old_token;
  EXPECT_EQ(message(decrypt(encrypted)), vault::sentences::kSessionInvalid);
}

TEST_F(BackupCommands, LegacyRestoreNeedsConfirmationFirst) {
  const auto path = folder / "Oude back-up.JSON";
  // The capitals show that the extension is matched without regard to case, while the answered
  // file name keeps its original spelling.
  write_file(path, kLedger);
  auto picked = pick(path);
  ASSERT_TRUE(picked) << message(picked);
  EXPECT_EQ((*picked)["kind"], "legacy");
  EXPECT_EQ((*picked)["fileName"], "Oude back-up.JSON");
  const std::string selection = (*picked)["token"];

  EXPECT_EQ(message(desktop_backup_legacy(services, token, selection, false)), s::kConfirmLegacy);
  // An unknown token gets the confirmation sentence too, so confirmation is checked before the
  // selection is looked up.
  EXPECT_EQ(message(desktop_backup_legacy(services, token, "unknown", false)), s::kConfirmLegacy);
  EXPECT_TRUE(has_selection());
  auto text = desktop_backup_legacy(services, token, selection, true);
  ASSERT_TRUE(text) << message(text);
  EXPECT_EQ(*text, Json(kLedger));
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, PickRefusals) {
  std::string magic_only("TESSARYN-BACKUP\0", 16);
  std::string sealed = read_file(sealed_backup());
  std::string wrong_version = sealed;
  // Byte 16 is the version, right after the magic. Everything else remains a valid backup, so only
  // the version can cause the refusal.
  wrong_version[16] = 2;
  const struct {
    const char* name;
    const char* file;
    std::string content;
    std::string expected;  // "encrypted", "legacy" or the sentence
  } cases[] = {
      {"json that begins with the magic is encrypted", "a.json", sealed, "encrypted"},
      {"txt holding a ledger", "a.txt", kLedger, std::string(s::kChooseKind)},
      {"tessaryn without the magic", "a.tessaryn", kLedger, std::string(s::kChooseKind)},
      {"magic, too short", "a.tessaryn", magic_only, std::string(s::kNotEncryptedBackup)},
      {"magic, wrong version", "a.tessaryn", wrong_version, std::string(s::kVersionUnsupported)},
      {"magic, cut", "a.tessaryn", sealed.substr(0, sealed.size() - 1), std::string(s::kFileDamaged)},
      {"json, not UTF-8", "a.json", "{\"version\":1,\"x\":\"\xC3\"}", std::string(s::kLegacyFileNotText)},
      {"json, not a ledger", "a.json", R"({"version":1})", std::string(s::kLedgerIncomplete)},
      {"json, no JSON", "a.json", "nee", std::string(s::kLedgerNotJson)},
      {"empty json", "a.json", "", std::string(s::kLedgerNotJson)},
  };
  for (const auto& c : cases) {
    const auto path = folder / c.file;
    write_file(path, c.content);
    auto r = pick(path);
    const std::string got = r ? (*r)["kind"].get<std::string>() : r.error().message;
    EXPECT_EQ(got, c.expected) << c.name;
    // The first case leaves a selection behind, so the second also proves that a refused pick
    // clears the earlier one.
    EXPECT_EQ(has_selection(), r.ok()) << c.name;
  }
}

TEST_F(BackupCommands, PickRefusesWhatIsNoOrdinaryFile) {
  const auto real = sealed_backup();
  const auto link = folder / "link.tessaryn";
  std::filesystem::create_symlink(real, link);
  // The link points to a valid backup, so the refusal concerns the link itself and not the content
  // behind it.
  EXPECT_EQ(message(pick(link)), s::kNotRegularFile);
  const auto dir = folder / "map.tessaryn";
  std::filesystem::create_directory(dir);
  EXPECT_EQ(message(pick(dir)), s::kNotRegularFile);
  EXPECT_EQ(message(pick(folder / "weg.tessaryn")), s::kFileOpenFailed);

  // 15,728,706 bytes fill the read limit.
  const auto big = folder / "groot.tessaryn";
  {
    std::string content(15'728'706, '\0');
    // A correct magic and version get the file past those checks, which leaves its size as the
    // reason for refusal.
    content.replace(0, 16, std::string("TESSARYN-BACKUP\0", 16));
    content[16] = 1;
    write_file(big, content);
  }
  EXPECT_EQ(message(pick(big)), s::kFileTooLarge);
  // One byte less is the largest size accepted: 15,728,705 is 15 times 1,048,576 plus the 65 bytes
  // that sealing adds.
  std::filesystem::resize_file(big, 15'728'705);
  EXPECT_EQ(message(pick(big)), s::kFileDamaged);  // passes the size, fails the length field
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, CancelledPickLeavesNoSelection) {
  pick_token(sealed_backup());
  dialogs.open_answer.reset();
  // The pick helper would set an answer again, so the command is called directly. A cancelled
  // dialog is a success with null, and it still drops the selection made before.
  auto r = desktop_backup_pick(services, token);
  ASSERT_TRUE(r) << message(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, CancelDropsTheSelection) {
  pick_token(sealed_backup());
  // The session is checked first, so a caller with a wrong token cannot drop someone's selection.
  EXPECT_EQ(message(desktop_backup_cancel(services, "wrong")), vault::sentences::kSessionInvalid);
  EXPECT_TRUE(has_selection());
  auto r = desktop_backup_cancel(services, token);
  ASSERT_TRUE(r) << message(r);
  EXPECT_TRUE(r->is_null());
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, TamperedBodyIsRefusedAtDecryptAndKeepsTheSelection) {
  const auto path = sealed_backup();
  // All four positions lie past the magic and version, and picking still succeeds with them
  // changed. The last is 5 bytes before the end, since the file is 65 bytes longer than the
  // ledger.
  for (const std::size_t at : {std::size_t{20}, std::size_t{40}, std::size_t{60}, kLedger.size() + 60}) {
    // Reads the intact backup afresh each round, so every damaged file differs from it by exactly
    // one bit.
    std::string bytes = read_file(path);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    const auto bad = folder / "bad.tessaryn";
    write_file(bad, bytes);
    const auto selection = pick_token(bad);
    // Damage and a wrong password give the same sentence, because failed authentication cannot
    // tell them apart.
    EXPECT_EQ(message(decrypt(selection)), s::kWrongPassword) << "byte " << at;
    EXPECT_TRUE(has_selection());
  }
}

TEST_F(BackupCommands, DecryptedTextIsCheckedBeforeItIsAnswered) {
  const struct {
    const char* name;
    std::string plaintext;
    std::string_view expected;
  } cases[] = {
      {"not UTF-8", "{\"version\":1,\"x\":\"\xC3\"}", s::kBackupNotText},
      {"not a ledger", R"({"version":1,"recurring":[]})", s::kLedgerIncomplete},
  };
  for (const auto& c : cases) {
    // The export would refuse these texts, so they are sealed directly with the same format,
    // derivation and password. Decryption then succeeds, and only the check of the text can
    // refuse. In the first case, \xC3 starts a two-byte character that never comes.
    auto file = seal_file(backup_file_format(), kdf, fx.random, testing::bytes_of(kPassword),
                          testing::bytes_of(c.plaintext));
    ASSERT_TRUE(file);
    const auto path = folder / "x.tessaryn";
    write_file(path, testing::text_of(*file));
    const auto selection = pick_token(path);
    EXPECT_EQ(message(decrypt(selection)), c.expected) << c.name;
  }
}

TEST_F(BackupCommands, ExportChecksBeforeTheDialog) {
  EXPECT_EQ(message(export_to(folder / "a.tessaryn", kLedger, "elf tekens!")), s::kPasswordRule);
  EXPECT_EQ(message(export_to(folder / "a.tessaryn", R"({"version":1})")), s::kLedgerIncomplete);
  // The children's journals are added first, and that step refuses text that is no JSON.
  EXPECT_EQ(message(export_to(folder / "a.tessaryn", "geen json")), "De administratie voor deze back-up is ongeldig.");
  EXPECT_EQ(message(desktop_export(services, "wrong", kLedger, "", kPassword)), vault::sentences::kSessionInvalid);
  // No refusal above got as far as the dialog or a key derivation, so the user is never asked for
  // a file that could not be written.
  EXPECT_TRUE(dialogs.proposed.empty());
  EXPECT_EQ(kdf.calls, 0);
  // Cancelled: null, nothing written.
  dialogs.save_answer.reset();
  auto r = desktop_export(services, token, kLedger, "", kPassword);
  ASSERT_TRUE(r) << message(r);
  EXPECT_TRUE(r->is_null());
  // An empty suggestion falls back to this default name. The single entry also confirms that only
  // the cancelled call opened the dialog.
  EXPECT_EQ(dialogs.proposed, std::vector<std::string>{"Tessaryn-back-up.tessaryn"});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(BackupCommands, ExportTargetNames) {
  // Shared by two cases. Choosing "bestaat" leads to this name only after the extension is added,
  // so the user never confirmed replacing it and the export is refused. Choosing the full name
  // counts as confirmed.
  write_file(folder / "bestaat.tessaryn", "oud");
  const struct {
    const char* name;
    std::string chosen;
    std::string expected;  // the written file's name, or the sentence
  } cases[] = {
      {"no extension gets one", "nieuw", "nieuw.tessaryn"},
      {"no extension, appended name exists", "bestaat", std::string(s::kAlreadyExists)},
      {"capitals accepted", "HOOFD.TESSARYN", "HOOFD.TESSARYN"},
      {"confirmed replacement", "bestaat.tessaryn", "bestaat.tessaryn"},
      {"json refused", "a.json", std::string(s::kWrongExtension)},
      {"double extension", "a.tessaryn.bak", std::string(s::kWrongExtension)},
  };
  for (const auto& c : cases) {
    auto r = export_to(folder / c.chosen);
    const std::string got = r ? std::filesystem::path(r->get<std::string>()).filename().string() : r.error().message;
    EXPECT_EQ(got, c.expected) << c.name;
    if (r) {
      EXPECT_EQ(read_file(r->get<std::string>()).size(), kLedger.size() + 65) << c.name;
    }
  }
  // Three bytes before, a full sealed file now: the confirmed replacement really took place.
  EXPECT_EQ(read_file(folder / "bestaat.tessaryn").size(), kLedger.size() + 65);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.tessaryn.bak"));
}

TEST_F(BackupCommands, FailedExportLeavesThePreviousBackupByteIdentical) {
  const auto path = sealed_backup("Huishouden.tessaryn");
  const std::string before = read_file(path);
  // Lists names only. The folder holds a single backup here, so the unspecified order of directory
  // iteration does not matter.
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  };
  const auto files_before = listing();

  writer.fail_after = 40;  // half-way through the header and ciphertext
  EXPECT_EQ(message(export_to(path)), s::kWriteFailed);
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(listing(), files_before);  // no temporary file left

  writer.fail_after.reset();
  // Now all bytes are written but flushing them fails. Even a complete new file may not replace
  // the old backup until the sync has succeeded.
  writer.fail_sync = true;
  EXPECT_EQ(message(export_to(path)), s::kWriteFailed);
  EXPECT_EQ(read_file(path), before);
  EXPECT_EQ(listing(), files_before);

  writer.fail_sync = false;
  // Here the file cannot even be created, because its folder does not exist, and that has a
  // sentence of its own.
  EXPECT_EQ(message(export_to(fx.dir.path() / "bestaat-niet" / "a.tessaryn")), s::kCreateFailed);

  // The earlier backup still opens.
  EXPECT_EQ(decrypt(pick_token(path)).value(), Json(kLedger));
}

TEST_F(BackupCommands, SessionIsCheckedAgainAfterEachDialog) {
  // The token is still valid when the export begins, so this refusal can only come from the check
  // after the dialog.
  dialogs.while_open = [this] { lock_account(); };
  EXPECT_EQ(message(export_to(folder / "a.tessaryn")), vault::sentences::kSessionInvalid);
  EXPECT_FALSE(std::filesystem::exists(folder / "a.tessaryn"));
}

TEST_F(BackupCommands, SessionIsCheckedAgainAfterThePickDialog) {
  const auto path = sealed_backup();
  // Set after sealed_backup, because that export opens a dialog too and would already lock the
  // account.
  dialogs.while_open = [this] { lock_account(); };
  EXPECT_EQ(message(pick(path)), vault::sentences::kSessionInvalid);
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, ChildSessionIsRefused) {
  {
    auto lock = state.vault.lock();
    // Replaces the parent's token from the constructor, so the calls below run in a valid session
    // of the wrong kind.
    token = vault::open_session(**lock, testing::summary(kAccountX, vault::AccountKind::child), SecureBytes(32)).token;
  }
  EXPECT_EQ(message(export_to(folder / "a.tessaryn")), vault::sentences::kParentOnly);
  EXPECT_EQ(message(pick(folder / "a.tessaryn")), vault::sentences::kParentOnly);
  EXPECT_EQ(message(desktop_backup_cancel(services, token)), vault::sentences::kParentOnly);
  // The child is turned away before any file dialog opens.
  EXPECT_EQ(dialogs.opened, 0);
}

TEST_F(BackupCommands, GuardedCommandsWaitForAPendingCloseCancelDoesNot) {
  const auto selection = pick_token(sealed_backup());
  ASSERT_TRUE(lifecycle::open_close_request(lifecycle, "quit"));
  // Keeps the first refusal as the reference, so the test requires the guarded commands to agree
  // without fixing the wording.
  const std::string refused = message(decrypt(selection));
  EXPECT_NE(refused, "ok");
  EXPECT_EQ(message(export_to(folder / "b.tessaryn")), refused);
  EXPECT_EQ(message(pick(folder / "oud.tessaryn")), refused);
  EXPECT_EQ(message(desktop_backup_legacy(services, token, selection, true)), refused);
  // Even the confirmed legacy call left the selection alone, so refused work can be taken up
  // again. Cancelling is exempt from the guard and still clears it.
  EXPECT_TRUE(has_selection());
  EXPECT_TRUE(desktop_backup_cancel(services, token));
  EXPECT_FALSE(has_selection());
}

TEST_F(BackupCommands, RegisteredCommandsTakeThePagesArguments) {
  dispatch::Dispatcher dispatcher(1, 1);
  for (const char* key : {"app", "state", "backups"}) dispatcher.register_state(key);
  register_backup_commands(dispatcher, services);
  auto call = [&](const char* name, nlohmann::json args) {
    // Turns the callback into a blocking call. Capturing the promise by reference works because
    // get() waits for the answer before the promise goes out of scope.
    std::promise<dispatch::CommandAnswer> answer;
    dispatcher.dispatch_command(name, args, [&answer](dispatch::CommandAnswer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
  };
  dialogs.save_answer = folder / "via-page";
  // These keys are the argument names the page sends, so renaming one in the command's
  // registration breaks this call.
  auto exported = call("desktop_export", {{"sessionToken", token}, {"contents", kLedger},
                                          {"suggestedName", "x"}, {"backupPassword", kPassword}});
  ASSERT_TRUE(exported.ok) << exported.error;
  EXPECT_EQ(exported.value, Json((folder / "via-page.tessaryn").string()));

  dialogs.open_answer = folder / "via-page.tessaryn";
  auto picked = call("desktop_backup_pick", {{"sessionToken", token}});
  ASSERT_TRUE(picked.ok) << picked.error;
  const std::string selection = picked.value["token"];
  // Has to come before the decrypt. The wrong kind leaves the selection in place for the next
  // call, whereas after a decrypt the same sentence would merely mean it was consumed.
  auto legacy = call("desktop_backup_legacy", {{"sessionToken", token}, {"token", selection}, {"confirmLegacy", true}});
  EXPECT_EQ(legacy.error, s::kSelectionExpired);
  auto text = call("desktop_backup_decrypt", {{"sessionToken", token}, {"token", selection}, {"backupPassword", kPassword}});
  ASSERT_TRUE(text.ok) << text.error;
  EXPECT_EQ(text.value, Json(kLedger));
  // The decrypt has already consumed the selection, so this shows that cancelling with nothing
  // selected still succeeds with null.
  auto cancelled = call("desktop_backup_cancel", {{"sessionToken", token}});
  ASSERT_TRUE(cancelled.ok) << cancelled.error;
  EXPECT_TRUE(cancelled.value.is_null());
}

}  // namespace
}  // namespace tessaryn::backup
