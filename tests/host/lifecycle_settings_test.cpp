/*
 * Checks that the close behaviour and the start-at-login entry are saved together, and what
 * remains of both when one half fails. Every test on the fixture works in a temporary folder
 * holding a data directory and a real desktop entry file. An update runs through
 * update_lifecycle_settings to platform::Autostart, then through the counting store to that file,
 * and the preferences file is written after the entry. That order is why tests look at both files,
 * the write count and the settings in memory. The later tests cover the command line put in the
 * entry, the place of the entry file, and the same settings reached as JSON through the
 * dispatcher.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>

#include "common/random.h"
#include "dispatch/dispatch_command.h"
#include "lifecycle/lifecycle_settings.h"
#include "lifecycle/sentences.h"
#include "lifecycle/window_preferences.h"
#include "platform/autostart.h"

namespace tessaryn::lifecycle {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr const char* kProgram = "/opt/Tessaryn/tessaryn";
// The expected Exec value as it stands in the file. This path has no reserved characters, so the
// escaped and unescaped forms are the same and the raw value can be compared directly.
constexpr const char* kCommand = "\"/opt/Tessaryn/tessaryn\" --tessaryn-autostart";
// The sentence ends in the support address that start_with hands to Autostart, so the two must be
// changed together.
const std::string kForeign =
    "Windows bevat al een afwijkende opstartvermelding met de naam Tessaryn. Die is niet gewijzigd. Verwijder die "
    "vermelding eerst via Windows of neem contact op met hulp@tessaryn.example.";

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// expected text fails instead of throwing.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates missing parent folders, which also lets a test put a folder where a file is expected by
// writing below that name. The temporary stream closes at the end of the statement, so the text is
// on disk when the function returns.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// The real entry file under a temporary folder, with a count of its writes and a switch to make them fail.
class CountingEntry final : public platform::RunEntryStore {
 public:
  explicit CountingEntry(fs::path file) : real(std::move(file)) {}
  Result<std::optional<std::string>> read_run_entry() override { return real.read_run_entry(); }
  // An empty optional asks for the entry to be removed; a value asks for it to be written.
  Result<void> write_run_entry(const std::optional<std::string>& exec) override {
    // Counted before the switch is looked at, so a refused write counts as well: the number is
    // attempts, not changes to the file.
    ++writes;
    if (fail_writes) return user_error("De Windows-opstartinstelling kon niet worden gewijzigd.");
    return real.write_run_entry(exec);
  }
  platform::DesktopFileRunEntry real;
  int writes = 0;
  bool fail_writes = false;
};

struct Fixture : ::testing::Test {
  fs::path root;
  fs::path data_dir;
  fs::path entry_file;
  common::SystemRandom random;
  std::unique_ptr<LifecycleState> state;
  std::unique_ptr<CountingEntry> entry;
  std::unique_ptr<platform::Autostart> autostart;
  bool bank_test = false;

  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char pattern[] = "/tmp/tessaryn-lifecycle-settings-XXXXXX";
    root = mkdtemp(pattern);
    data_dir = root / "data";
    fs::create_directories(data_dir);
    // The folders above this file are not created here, so the first switching on also shows that
    // the store makes them itself.
    entry_file = root / "config" / "autostart" / "Tessaryn.desktop";
    start_with({});
  }
  void TearDown() override { fs::remove_all(root); }

  // Replaces the state, the store and the autostart as one set, so a test can begin again with
  // other loaded preferences. The store is made before the autostart that works through it, and
  // its write count starts at 0 again. Pointers or services taken before this call belong to the
  // old set.
  void start_with(LifecyclePreferences prefs) {
    state = std::make_unique<LifecycleState>(data_dir, std::move(prefs), random);
    **state->tray_available.lock() = true;
    entry = std::make_unique<CountingEntry>(entry_file);
    autostart = std::make_unique<platform::Autostart>(
        platform::Autostart{*entry, [] { return std::optional<std::string>(kProgram); }, "hulp@tessaryn.example"});
  }
  // Built afresh on each call, so a bank_test value changed by the test, or objects replaced by
  // start_with, are picked up.
  LifecycleSettingsServices services() { return {*state, *autostart, bank_test}; }

  Result<nlohmann::ordered_json> update(bool start, CloseBehavior behavior) {
    auto s = services();
    return update_lifecycle_settings(s, SettingsInput{start, behavior});
  }
  // Goes through text into plain Json, which sorts its keys. Field order is lost here, so a test
  // that cares about order must compare the dump of the original result.
  Json snapshot() {
    auto snap = lifecycle_settings_snapshot(*state, *autostart);
    EXPECT_TRUE(snap.ok());
    return Json::parse(snap->dump());
  }
  // Reads the settings held in memory, under their lock, and not the file. Comparing this with
  // preferences() shows whether the two still agree after a failure.
  CloseBehavior stored_behavior() { return (*state->settings.lock())->close_behavior; }
  std::string preferences() { return read_text(data_dir / kPreferencesFile); }
};

using LifecycleSettings = Fixture;

TEST_F(LifecycleSettings, SnapshotFieldsInOrderAndTheFirstSaveWritesTheFile) {
  auto first = lifecycle_settings_snapshot(*state, *autostart);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->dump(),
            R"({"startWithWindows":false,"closeBehavior":"quit","startupAvailable":true,"trayAvailable":true,"warning":null})");

  auto saved = update(true, CloseBehavior::Minimize);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->dump(),
            R"({"startWithWindows":true,"closeBehavior":"minimize","startupAvailable":true,"trayAvailable":true,"warning":null})");
  EXPECT_EQ(preferences(), R"({"closeBehavior":"minimize"})");
  EXPECT_EQ(stored_behavior(), CloseBehavior::Minimize);
  // The entry: Exec holds the quoted program and the flag; the file is private.
  EXPECT_EQ(platform::desktop_entry::find_value(read_text(entry_file), "Exec"), kCommand);
  struct stat st {};
  ASSERT_EQ(::stat(entry_file.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type, leaving 0600: read and write for
  // the owner and nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(update(false, CloseBehavior::Quit).ok());
  EXPECT_FALSE(fs::exists(entry_file));
  EXPECT_EQ(preferences().size(), 24u);
  EXPECT_EQ(preferences(), R"({"closeBehavior":"quit"})");
  // The preferences file must be the sole name left in the data directory, so a temporary file
  // left behind by a save would fail here.
  for (const auto& e : fs::directory_iterator(data_dir)) EXPECT_EQ(e.path().filename(), kPreferencesFile);
}

TEST_F(LifecycleSettings, TrayNeedsTheTrayIcon) {
  **state->tray_available.lock() = false;
  // Asks for switching on as well, so the zero writes below prove that the tray check comes before
  // the entry is touched.
  auto refused = update(true, CloseBehavior::Tray);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Het systeemvak is niet beschikbaar. Kies Afsluiten of Minimaliseren.");
  EXPECT_EQ(entry->writes, 0);
  EXPECT_FALSE(fs::exists(data_dir / kPreferencesFile));
  EXPECT_EQ(snapshot()["trayAvailable"], false);
  EXPECT_TRUE(update(false, CloseBehavior::Minimize).ok()) << "the other behaviours still work";
}

TEST_F(LifecycleSettings, AnotherProgramsEntryIsNeverChanged) {
  const std::string foreign = "[Desktop Entry]\nName=Iets anders\nExec=/usr/bin/iets-anders --start\n";
  write_text(entry_file, foreign);
  EXPECT_EQ(snapshot()["startWithWindows"], false);

  // Asked directly, set_autostart refuses in both directions, since removing someone else's entry
  // changes it as much as overwriting it. The update further down accepts "off" because the
  // snapshot already counts this program as off.
  for (bool wanted : {true, false}) {
    auto set = platform::set_autostart(*autostart, wanted);
    ASSERT_FALSE(set.ok());
    EXPECT_EQ(set.error().message, kForeign) << wanted;
  }
  auto refused = update(true, CloseBehavior::Quit);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, kForeign);
  EXPECT_FALSE(fs::exists(data_dir / kPreferencesFile)) << "the preferences are not written after a refusal";
  // Leaving it off only saves the close behaviour.
  ASSERT_TRUE(update(false, CloseBehavior::Minimize).ok());
  EXPECT_EQ(entry->writes, 0);
  EXPECT_EQ(read_text(entry_file), foreign);

  // A file of that name without a command is someone else's too.
  write_text(entry_file, "[Desktop Entry]\nName=Leeg\n");
  EXPECT_EQ(platform::set_autostart(*autostart, true).error().message, kForeign);
}

// Letter case is ignored, for the flag as well as the path. Otherwise the command must match
// fully: one trailing space makes it another command, and so does a letter outside ASCII in place
// of a plain one.
TEST_F(LifecycleSettings, OwnEntryInOtherLetterCaseCountsAsThisProgram) {
  write_text(entry_file, "[Desktop Entry]\nType=Application\nExec=\"/OPT/tessaryn/TESSARYN\" --TESSARYN-autostart\n");
  EXPECT_EQ(snapshot()["startWithWindows"], true);
  EXPECT_TRUE(platform::same_command("\"/OPT/tessaryn/TESSARYN\" --TESSARYN-autostart", kCommand));
  EXPECT_FALSE(platform::same_command("\"/opt/tessaryn/tessaryn\" --tessaryn-autostart ", kCommand));
  EXPECT_FALSE(platform::same_command("\"/opt/tessaryn/tessarün\" --tessaryn-autostart", kCommand));
  ASSERT_TRUE(update(false, CloseBehavior::Quit).ok());
  EXPECT_FALSE(fs::exists(entry_file)) << "switching off removes it";
}

TEST_F(LifecycleSettings, EnablingAgainRewritesAndDisablingWithoutEntryWritesNothing) {
  // With no entry present, off is already true, so success comes without a write.
  ASSERT_TRUE(platform::set_autostart(*autostart, false).ok());
  EXPECT_EQ(entry->writes, 0);
  EXPECT_FALSE(fs::exists(entry_file));

  write_text(entry_file, std::string("[Desktop Entry]\nExec=") + kCommand + "\nX-Eigen=1\n");
  // The entry already holds the right command, yet enabling writes it once more. Extra lines such
  // as X-Eigen are lost by this, because the file is replaced and not edited.
  ASSERT_TRUE(platform::set_autostart(*autostart, true).ok());
  EXPECT_EQ(entry->writes, 1);
  EXPECT_EQ(read_text(entry_file).find("X-Eigen"), std::string::npos) << "written again in full";
  EXPECT_EQ(platform::desktop_entry::find_value(read_text(entry_file), "Exec"), kCommand);

  // A write that the check afterwards does not see confirmed.
  entry->fail_writes = true;
  auto failed = platform::set_autostart(*autostart, false);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "De Windows-opstartinstelling kon niet worden gewijzigd.");
}

TEST_F(LifecycleSettings, FailedReplaceOfThePreferencesPutsTheEntryBack) {
  write_text(data_dir / kPreferencesFile / "blok", "x");  // a folder under the file's name cannot be renamed over
  auto failed = update(true, CloseBehavior::Minimize);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "Je venstervoorkeur kon niet worden vervangen.");
  EXPECT_FALSE(fs::exists(entry_file)) << "the entry is off again";
  // One write switched the entry on and the second took it back after the preferences could not be
  // replaced.
  EXPECT_EQ(entry->writes, 2);
  // The settings in memory change after a successful save, so the failed one leaves the starting
  // value.
  EXPECT_EQ(stored_behavior(), CloseBehavior::Quit);

  // When putting it back fails as well, both are named.
  entry->fail_writes = false;
  // The entry must be on before the next update, otherwise switching off would have nothing to
  // remove and nothing to put back.
  ASSERT_TRUE(platform::set_autostart(*autostart, true).ok());
  fs::remove_all(data_dir / kPreferencesFile);
  write_text(data_dir / kPreferencesFile / "blok", "x");
  // Switching off works, the save fails, and putting it back on is refused by a failing write.
  class FailSecond final : public platform::RunEntryStore {
   public:
    explicit FailSecond(platform::RunEntryStore& inner) : inner_(inner) {}
    Result<std::optional<std::string>> read_run_entry() override { return inner_.read_run_entry(); }
    Result<void> write_run_entry(const std::optional<std::string>& exec) override {
      // Write 1 is the removal and passes through; write 2 is the attempt to restore the entry and
      // is refused. The count starts at 0 for this object, so the fixture's own earlier writes do
      // not shift it.
      if (++n_ == 2) return user_error("De Windows-opstartinstelling kon niet worden gewijzigd.");
      return inner_.write_run_entry(exec);
    }

   private:
    platform::RunEntryStore& inner_;
    int n_ = 0;
  } fail_second(*entry);
  // Takes the program path and support address from the fixture's autostart, so the entry written
  // above is recognised as this program's own.
  platform::Autostart second{fail_second, autostart->program_path, autostart->support_email};
  LifecycleSettingsServices s{*state, second, false};
  auto both = update_lifecycle_settings(s, {false, CloseBehavior::Quit});
  ASSERT_FALSE(both.ok());
  EXPECT_EQ(both.error().message,
            "Je venstervoorkeur kon niet worden vervangen. Ook de vorige opstartkeuze kon niet worden hersteld; "
            "controleer beide instellingen opnieuw.");
  // The removal succeeded and the restore did not, so the entry stays gone, which is why the
  // message asks to check both settings.
  EXPECT_FALSE(fs::exists(entry_file));
}

TEST_F(LifecycleSettings, BankTestEditionRefusesOnlySwitchingOn) {
  bank_test = true;
  auto refused = update(true, CloseBehavior::Quit);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, "Automatisch opstarten is uitgeschakeld in de afzonderlijke banktestversie.");
  EXPECT_EQ(entry->writes, 0);
  EXPECT_FALSE(fs::exists(data_dir / kPreferencesFile));

  // An entry of this program that already exists can still be removed in this edition, and the
  // close behaviour is saved along with it.
  write_text(entry_file, std::string("[Desktop Entry]\nExec=") + kCommand + "\n");
  auto off = update(false, CloseBehavior::Minimize);
  ASSERT_TRUE(off.ok()) << off.error().message;
  EXPECT_FALSE(fs::exists(entry_file));
}

TEST_F(LifecycleSettings, LoadWarningStaysUntilTheFirstSuccessfulUpdate) {
  // Stands for a start at which loading the preferences gave a warning: the default behaviour is
  // used and the sentence is carried along for the snapshot.
  start_with({CloseBehavior::Quit, std::string(sentences::kPreferencesInvalid)});
  EXPECT_EQ(snapshot()["warning"], sentences::kPreferencesInvalid);
  **state->tray_available.lock() = false;
  ASSERT_FALSE(update(false, CloseBehavior::Tray).ok());
  EXPECT_EQ(snapshot()["warning"], sentences::kPreferencesInvalid) << "a refused update keeps it";
  ASSERT_TRUE(update(false, CloseBehavior::Quit).ok());
  EXPECT_TRUE(snapshot()["warning"].is_null());
}

TEST_F(LifecycleSettings, UnreadableEntryMakesStartupUnavailable) {
  // The prepare step puts the unreadable thing in place; the warning is expected twice, in the
  // snapshot and as the error of an update.
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* warning;
  };
  const std::vector<Case> cases = {
      {"too large", [&] { write_text(entry_file, std::string(32769, '#')); },
       "De Windows-opstartinstelling kon niet veilig worden gelezen."},
      {"a folder", [&] { fs::create_directories(entry_file); },
       "De Windows-opstartinstelling kon niet veilig worden gelezen."},
      {"not UTF-8", [&] { write_text(entry_file, "[Desktop Entry]\nExec=\xff\n"); },
       "De Windows-opstartvermelding is ongeldig."},
  };
  for (const auto& c : cases) {
    // Handles a file as well as a folder, so what the previous case left behind cannot affect the
    // next one.
    fs::remove_all(entry_file);
    c.prepare();
    // The snapshot itself succeeds. A failed read of the entry becomes a warning with startup
    // marked unavailable, while an update that wants startup on is refused with the same sentence.
    const Json snap = snapshot();
    EXPECT_EQ(snap["startupAvailable"], false) << c.name;
    EXPECT_EQ(snap["startWithWindows"], false) << c.name;
    EXPECT_EQ(snap["warning"], c.warning) << c.name;
    auto refused = update(true, CloseBehavior::Quit);
    ASSERT_FALSE(refused.ok()) << c.name;
    EXPECT_EQ(refused.error().message, c.warning) << c.name;
  }
  fs::remove_all(entry_file);
  // The size limit is inclusive: 32768 bytes pass and the 32769 bytes of the first case do not.
  // Lines starting with # are comments in a desktop entry, so this file is readable though it
  // holds no command.
  write_text(entry_file, std::string(32768, '#'));
  EXPECT_EQ(snapshot()["startupAvailable"], true) << "32768 bytes are still read";
}

TEST_F(LifecycleSettings, PendingCloseRefusesTheUpdate) {
  // Leaves a close request open, and while it is pending an update is refused as busy before the
  // preferences are written.
  ASSERT_TRUE(open_close_request(*state, "quit").ok());
  auto refused = update(false, CloseBehavior::Minimize);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, sentences::kBusy);
  EXPECT_FALSE(fs::exists(data_dir / kPreferencesFile));
}

TEST(AutostartCommand, ProgramPathRules) {
  struct Case {
    const char* name;
    // Empty means that the program's own path could not be determined. The NUL case passes its
    // length of 7, because a string built from the literal alone would end at the zero byte.
    std::optional<std::string> path;
    std::string expected;  // the command, or the sentence
    bool ok;
  };
  const std::vector<Case> cases = {
      {"plain", "/opt/t/tessaryn", "\"/opt/t/tessaryn\" --tessaryn-autostart", true},
      {"space", "/home/a b/tessaryn", "\"/home/a b/tessaryn\" --tessaryn-autostart", true},
      // Reserved characters are escaped for the launcher, then the backslash once more for the file.
      {"reserved", "/opt/$x`%\\/t", "\"/opt/\\\\$x\\\\`%%\\\\\\\\/t\" --tessaryn-autostart", true},
      {"unreadable", std::nullopt, "Het Tessaryn-installatiepad kon niet worden gelezen.", false},
      {"not UTF-8", std::string("/opt/\xc3/t"), "Het installatiepad kan niet in Windows worden geregistreerd.", false},
      {"relative", "opt/t", "Het installatiepad is ongeldig. Er is niets gewijzigd.", false},
      {"quote", "/opt/\"t", "Het installatiepad is ongeldig. Er is niets gewijzigd.", false},
      {"line feed", "/opt/\nt", "Het installatiepad is ongeldig. Er is niets gewijzigd.", false},
      {"NUL", std::string("/opt/\0t", 7), "Het installatiepad is ongeldig. Er is niets gewijzigd.", false},
  };
  for (const auto& c : cases) {
    auto got = platform::autostart_command(c.path);
    // Stops the test on a mismatch, so the next line does not ask for a value where there is an
    // error, or the other way round.
    ASSERT_EQ(got.ok(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? got.value() : got.error().message, c.expected) << c.name;
  }
  // What a launcher reads back is the program itself.
  auto reserved = platform::autostart_command(std::string("/opt/$x`%\\/t"));
  // Undoes the two layers in reverse order. For the dollar sign, the file holds two backslashes
  // and $, unescape_string leaves one backslash and $, and split_exec leaves $. The percent sign
  // is doubled in the command and comes back single.
  auto line = platform::desktop_entry::split_exec(platform::desktop_entry::unescape_string(reserved.value()));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->program, "/opt/$x`%\\/t");
  // The rest keeps its leading space, so program and rest are split without trimming.
  EXPECT_EQ(line->rest, " --tessaryn-autostart");
}

TEST(AutostartFile, XdgConfigHomeFirst) {
  EXPECT_EQ(platform::autostart_file("/x/cfg", "/home/a"), fs::path("/x/cfg/autostart/Tessaryn.desktop"));
  // A relative XDG_CONFIG_HOME is passed over as if it were not set, and the .config folder under
  // the home directory is used.
  EXPECT_EQ(platform::autostart_file("relative", "/home/a"), fs::path("/home/a/.config/autostart/Tessaryn.desktop"));
  EXPECT_EQ(platform::autostart_file(nullptr, "/home/a"), fs::path("/home/a/.config/autostart/Tessaryn.desktop"));
  // With neither variable there is no path at all. The store built on such an empty path reports a
  // failure for reading and for writing, each with its own sentence.
  EXPECT_FALSE(platform::autostart_file(nullptr, nullptr));
  platform::DesktopFileRunEntry nowhere(std::nullopt);
  EXPECT_EQ(nowhere.read_run_entry().error().message, "De Windows-opstartinstelling kon niet veilig worden gelezen.");
  EXPECT_EQ(nowhere.write_run_entry("x").error().message,
            "Windows staat het aanpassen van je persoonlijke opstartinstelling niet toe.");
}

TEST_F(LifecycleSettings, CommandsThroughTheDispatcher) {
  dispatch::Dispatcher dispatcher(1, 1);
  dispatcher.register_state("app");
  auto s = services();
  register_lifecycle_settings_commands(dispatcher, s);
  // Turns the callback answer into a plain return value by waiting on a promise. There is no time
  // limit, so a command that gives no answer would hang the test.
  auto call = [&](const char* name, Json args) {
    std::promise<dispatch::CommandAnswer> answer;
    dispatcher.dispatch_command(name, args, [&answer](dispatch::CommandAnswer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
  };
  auto read = call("desktop_lifecycle_settings", Json::object());
  ASSERT_TRUE(read.ok) << read.error;
  EXPECT_EQ(read.value["closeBehavior"], "quit");

  auto saved = call("desktop_lifecycle_update", {{"settings", {{"startWithWindows", false}, {"closeBehavior", "minimize"}}}});
  ASSERT_TRUE(saved.ok) << saved.error;
  EXPECT_EQ(saved.value["closeBehavior"], "minimize");
  // An array is accepted in place of an object, with the values in the order startWithWindows,
  // closeBehavior. Both must be there: the one-element array below is refused for its length.
  auto as_array = call("desktop_lifecycle_update", {{"settings", Json::array({false, "quit"})}});
  ASSERT_TRUE(as_array.ok) << as_array.error;
  EXPECT_EQ(as_array.value["closeBehavior"], "quit");

  const std::string prefix = "invalid args `settings` for command `desktop_lifecycle_update`: ";
  // Pairs of the sent settings and the reason expected after the prefix. Names and variants must
  // match exactly, so "Tray" with a capital is unknown, and the text "true" does not pass for a
  // boolean.
  const std::vector<std::pair<Json, std::string>> refused = {
      {{{"startWithWindows", false}, {"closeBehavior", "quit"}, {"extra", 1}},
       "unknown field `extra`, expected `startWithWindows` or `closeBehavior`"},
      {{{"startWithWindows", false}}, "missing field `closeBehavior`"},
      {{{"closeBehavior", "quit"}}, "missing field `startWithWindows`"},
      {{{"startWithWindows", "true"}, {"closeBehavior", "quit"}},
       "invalid type: string \"true\", expected a boolean"},
      {{{"startWithWindows", false}, {"closeBehavior", "Tray"}},
       "unknown variant `Tray`, expected one of `quit`, `minimize`, `tray`"},
      {Json::array({false}), "invalid length 1, expected struct SettingsInput with 2 elements"},
      {Json("quit"), "invalid type: string \"quit\", expected struct SettingsInput"},
      // What the page sent is repeated only in part: 64 bytes and a mark.
      {{{"startWithWindows", false}, {"closeBehavior", std::string(100'000, 'q')}},
       "unknown variant `" + std::string(64, 'q') + "\u2026`, expected one of `quit`, `minimize`, `tray`"},
      {{{"startWithWindows", false}, {"closeBehavior", "quit"}, {std::string(100'000, 'k'), 1}},
       "unknown field `" + std::string(64, 'k') + "\u2026`, expected `startWithWindows` or `closeBehavior`"},
      {{{"startWithWindows", std::string(100'000, 't')}, {"closeBehavior", "quit"}},
       "invalid type: string \"" + std::string(64, 't') + "\u2026\", expected a boolean"},
  };
  for (const auto& [settings, reason] : refused) {
    auto answer = call("desktop_lifecycle_update", {{"settings", settings}});
    EXPECT_FALSE(answer.ok) << settings.dump();
    EXPECT_EQ(answer.error, prefix + reason);
  }
  auto missing = call("desktop_lifecycle_update", Json::object());
  EXPECT_FALSE(missing.ok);
  // The expected text is what the array call saved, the last update that was accepted.
  EXPECT_EQ(preferences(), R"({"closeBehavior":"quit"})") << "no refused call wrote anything";
}

}  // namespace
}  // namespace tessaryn::lifecycle
