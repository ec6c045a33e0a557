/*
 * Checks how the window preference is read and saved, and how close requests, running operations
 * and the finishing steps of a close hold one another back. The preference tests use a real folder
 * made for each case. The state tests use a Fixture whose clock stands still until the test moves
 * it, so a request's sixty seconds pass without waiting. A close goes from open_close_request,
 * which gives out an id, to finish_close, which needs that id and calls the FinishSteps;
 * ScriptedSteps records those calls so that their order can be compared.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/random.h"
#include "lifecycle/lifecycle_state.h"
#include "lifecycle/sentences.h"
#include "lifecycle/window_preferences.h"

namespace tessaryn::lifecycle {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Owns a new folder for as long as it lives. Two copies would share one folder, and the first to
// go would delete it for both.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp writes the chosen name over the six X's in place, so this has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tessaryn-lifecycle-XXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { fs::remove_all(path); }
};

void write_file(const fs::path& p, const std::string& text) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // test reads it back.
  std::ofstream(p, std::ios::binary) << text;
}

// A missing file gives Quit without a warning; a file that is there but breaks a rule gives Quit
// with one. Only a lone closeBehavior field, or an array of one word, is accepted.
TEST(WindowPreferences, StrictReadingTable) {
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: no file
    CloseBehavior behavior;
    // None means that load_warning must be empty too, so a warning on a good file fails the row.
    std::optional<std::string> warning;
  };
  const std::string unreadable = sentences::kPreferencesUnreadable;
  const std::string invalid = sentences::kPreferencesInvalid;
  std::string at_cap = R"({"closeBehavior":"tray"})";
  // The JSON is 24 bytes, so 2024 spaces bring it to the 2048 of the row below. Spaces after a
  // JSON value are allowed, so the next row, one space longer, can fail on length alone.
  at_cap += std::string(kPreferencesReadCap - at_cap.size(), ' ');
  const std::vector<Case> cases = {
      {"missing file", std::nullopt, CloseBehavior::Quit, std::nullopt},
      {"quit", R"({"closeBehavior":"quit"})", CloseBehavior::Quit, std::nullopt},
      {"minimize", R"({"closeBehavior":"minimize"})", CloseBehavior::Minimize, std::nullopt},
      {"array form with tray", R"(["tray"])", CloseBehavior::Tray, std::nullopt},
      {"2048 bytes are read", at_cap, CloseBehavior::Tray, std::nullopt},
      {"2049 bytes are too long", at_cap + " ", CloseBehavior::Quit, unreadable},
      {"second field", R"({"closeBehavior":"tray","x":1})", CloseBehavior::Quit, invalid},
      {"repeated field", R"({"closeBehavior":"tray","closeBehavior":"tray"})", CloseBehavior::Quit, invalid},
      {"unknown word", R"({"closeBehavior":"Tray"})", CloseBehavior::Quit, invalid},
      {"second array element", R"(["tray","quit"])", CloseBehavior::Quit, invalid},
      {"trailing text", R"({"closeBehavior":"tray"}x)", CloseBehavior::Quit, invalid},
      {"not json", "tray", CloseBehavior::Quit, invalid},
      {"empty", "", CloseBehavior::Quit, invalid},
      {"number", R"({"closeBehavior":2})", CloseBehavior::Quit, invalid},
  };
  for (const auto& c : cases) {
    // A new folder for each row keeps an earlier row's file from being read by the missing file
    // row.
    TempDir dir;
    if (c.contents) write_file(dir.path / kPreferencesFile, *c.contents);
    LifecyclePreferences p = read_window_preferences(dir.path);
    EXPECT_EQ(p.close_behavior, c.behavior) << c.name;
    EXPECT_EQ(p.load_warning, c.warning) << c.name;
  }
}

TEST(WindowPreferences, SaveReplacesTheFileWholeAndPrivately) {
  TempDir dir;
  common::SystemRandom random;
  write_file(dir.path / kPreferencesFile, R"({"closeBehavior":"tray"})");
  ASSERT_TRUE(save_window_preferences(dir.path, CloseBehavior::Quit, random).ok());
  std::ifstream in(dir.path / kPreferencesFile, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line declares a
  // function instead of a string.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, R"({"closeBehavior":"quit"})");
  // Pins the exact length, so a line end or padding added by the writer would show.
  EXPECT_EQ(text.size(), 24u);
  struct stat st {};
  ASSERT_EQ(::stat((dir.path / kPreferencesFile).c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
  // the owner, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& entry : fs::directory_iterator(dir.path))
    EXPECT_EQ(entry.path().filename(), kPreferencesFile) << "left behind: " << entry.path();
  EXPECT_EQ(read_window_preferences(dir.path).close_behavior, CloseBehavior::Quit);
}

TEST(WindowPreferences, ABehaviourOutsideTheThreeIsRefusedAndTheFileKept) {
  TempDir dir;
  common::SystemRandom random;
  write_file(dir.path / kPreferencesFile, R"({"closeBehavior":"tray"})");
  auto saved = save_window_preferences(dir.path, static_cast<CloseBehavior>(7), random);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "De venstervoorkeur is ongeldig.");
  // Tray is telling here: a lost or damaged file would read as Quit.
  EXPECT_EQ(read_window_preferences(dir.path).close_behavior, CloseBehavior::Tray);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file was removed";
}

TEST(WindowPreferences, FailedReplaceLeavesNoTemporaryFile) {
  TempDir dir;
  common::SystemRandom random;
  // Something that cannot be replaced by a rename: a folder with content under the file's name.
  fs::create_directory(dir.path / kPreferencesFile);
  write_file(dir.path / kPreferencesFile / "keep", "x");
  auto saved = save_window_preferences(dir.path, CloseBehavior::Quit, random);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().message, "Je venstervoorkeur kon niet worden vervangen.");
  EXPECT_TRUE(fs::exists(dir.path / kPreferencesFile / "keep"));
  int entries = 0;
  // The iterator does not go into subfolders, so the blocking folder counts as one and its "keep"
  // file is not counted.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 1) << "the temporary file was removed";
}

// A state whose monotonic clock the test moves.
struct Fixture {
  common::SystemRandom random;
  // random and now stand before state because members are built in order of declaration and
  // state's initializer uses both.
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  // The clock callback holds this, so a Fixture must stay where it was made; the state of a copy
  // would go on reading the first one's time.
  LifecycleState state{"/nonexistent", LifecyclePreferences{CloseBehavior::Quit, std::nullopt}, random,
                       [this] { return now; }};
  // What lock() returns lives until the end of the statement, so the write happens under the lock
  // and the lock is free again afterwards.
  void set_behavior(CloseBehavior b) { (*state.settings.lock())->close_behavior = b; }
  void set_tray(bool available) { **state.tray_available.lock() = available; }
};

// The second argument of begin_operation marks a store, which may still start while a close is
// pending; other work gets kBusy.
TEST(OperationGuard, PendingCloseRefusesAllButStoreUntilItExpires) {
  Fixture f;
  auto request = open_close_request(f.state, "quit");
  ASSERT_TRUE(request.ok());
  auto refused = begin_operation(f.state, false);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, sentences::kBusy);
  {
    // The block ends the store's guard before the clock moves, so the later results depend on the
    // request alone.
    auto store = begin_operation(f.state, true);
    EXPECT_TRUE(store.ok());
  }
  f.now += 59s;
  EXPECT_FALSE(begin_operation(f.state, false).ok());
  // 59 s plus 1 s: the request still counts at 59 seconds and has expired at exactly 60.
  f.now += 1s;
  EXPECT_TRUE(begin_operation(f.state, false).ok()) << "an expired request lets guarded work through again";
}

TEST(OperationGuard, RunningWorkBlocksACloseAndItsFinish) {
  Fixture f;
  {
    // The guard counts as running work until its block ends, so the request below has to be
    // refused.
    auto guard = begin_operation(f.state, false);
    ASSERT_TRUE(guard.ok());
    auto request = open_close_request(f.state, "quit");
    ASSERT_FALSE(request.ok());
    EXPECT_EQ(request.error().message, sentences::kBusy);
  }
  EXPECT_TRUE(open_close_request(f.state, "quit").ok()) << "the released guard no longer counts";
}

TEST(CloseRequest, ActionsAndRepeats) {
  Fixture f;
  // The action must match exactly, in case and spacing. "minimize" and "tray" are outcomes of
  // "close", chosen by the preference, and cannot be asked for directly.
  for (const char* bad : {"minimize", "tray", "Quit", "", "close "}) {
    auto r = open_close_request(f.state, bad);
    ASSERT_FALSE(r.ok()) << bad;
    EXPECT_EQ(r.error().message, sentences::kInvalidAction) << bad;
  }
  f.set_behavior(CloseBehavior::Minimize);
  auto first = open_close_request(f.state, "close");
  ASSERT_TRUE(first.ok());
  // "close" is turned into the preferred behaviour when the request is opened, so the ticket
  // already says minimize.
  EXPECT_EQ(first->action, CloseAction::Minimize);
  EXPECT_EQ(first->request_id.size(), 36u);
  EXPECT_EQ(close_ticket_json(*first), "{\"requestId\":\"" + first->request_id + "\",\"action\":\"minimize\"}");

  f.now += 59s;
  auto second = open_close_request(f.state, "lock");
  ASSERT_FALSE(second.ok());
  // A second request gets its own sentence, not the kBusy that guarded work gets, even when it
  // asks for another action.
  EXPECT_EQ(second.error().message, sentences::kAlreadySaving);
  f.now += 1s;
  auto third = open_close_request(f.state, "lock");
  ASSERT_TRUE(third.ok()) << "an expired request is replaced";
  EXPECT_NE(third->request_id, first->request_id);

  clear_close_request(f.state, first->request_id);  // an old id changes nothing
  // Still refused, which shows that the third request survived the clearing of the first one's id.
  EXPECT_FALSE(begin_operation(f.state, false).ok());
  clear_close_request(f.state, third->request_id);
  EXPECT_TRUE(begin_operation(f.state, false).ok());
}

TEST(CloseRequest, TrayBehaviourNeedsATray) {
  Fixture f;
  f.set_behavior(CloseBehavior::Tray);
  auto r = open_close_request(f.state, "close");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, sentences::kNoTray);
  // The refused request left nothing pending: the same call succeeds at the same clock time once
  // there is a tray.
  f.set_tray(true);
  auto ok = open_close_request(f.state, "close");
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok->action, CloseAction::Tray);
}

// Stands in for the real window and session. Set the result fields before finish_close; afterwards
// log holds the steps in the order they were called.
struct ScriptedSteps final : FinishSteps {
  Result<void> checkpoint = Result<void>();
  bool window = true;
  bool hide_ok = true;
  bool minimize_ok = true;
  std::vector<std::string> log;
  Result<void> checkpoint_and_drop_session(bool drop) override {
    log.push_back(drop ? "checkpoint+drop" : "checkpoint");
    return checkpoint;
  }
  void clear_session_work() override { log.push_back("clear work"); }
  // Not logged, since it only asks a question; the expected logs therefore leave it out.
  bool main_window_exists() override { return window; }
  Result<std::string> bootstrap_json() override {
    log.push_back("bootstrap");
    return std::string("{\"accounts\":[]}");
  }
  void request_exit() override { log.push_back("exit"); }
  bool hide_window() override {
    log.push_back("hide");
    return hide_ok;
  }
  bool minimize_window() override {
    log.push_back("minimize");
    return minimize_ok;
  }
};

TEST(FinishClose, EachActionInOrder) {
  struct Case {
    const char* action;
    CloseBehavior behavior;
    std::vector<std::string> log;
    bool has_bootstrap;
  };
  // Quit and lock both drop the session, clear its work and then fetch the bootstrap JSON; quit
  // alone goes on to exit. Close takes a checkpoint without dropping the session and returns no
  // JSON.
  const std::vector<Case> cases = {
      {"quit", CloseBehavior::Quit, {"checkpoint+drop", "clear work", "bootstrap", "exit"}, true},
      {"lock", CloseBehavior::Quit, {"checkpoint+drop", "clear work", "bootstrap"}, true},
      {"close", CloseBehavior::Minimize, {"checkpoint", "minimize"}, false},
  };
  for (const auto& c : cases) {
    // Each row needs its own state, because an approved exit refuses later requests.
    Fixture f;
    f.set_behavior(c.behavior);
    auto request = open_close_request(f.state, c.action);
    ASSERT_TRUE(request.ok()) << c.action;
    ScriptedSteps steps;
    auto done = finish_close(f.state, request->request_id, steps);
    ASSERT_TRUE(done.ok()) << c.action << ": " << (done.ok() ? "" : done.error().message);
    EXPECT_EQ(steps.log, c.log) << c.action;
    EXPECT_EQ(done->bootstrap_json.has_value(), c.has_bootstrap) << c.action;
    EXPECT_EQ(exit_approved(f.state), std::string(c.action) == "quit") << c.action;
    // Exactly one side may be true. After quit the exit is approved and a new request is refused;
    // after lock or close nothing is approved and a new request opens, so the finished one is no
    // longer pending.
    EXPECT_TRUE(open_close_request(f.state, "lock").ok() != exit_approved(f.state)) << c.action;
  }
}

TEST(FinishClose, RefusalsWithdrawTheRequest) {
  {
    Fixture f;
    auto request = open_close_request(f.state, "quit");
    ScriptedSteps steps;
    // A request is pending, but under another id: the finish is refused before any step runs.
    auto done = finish_close(f.state, "another-id", steps);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, sentences::kExpired);
    EXPECT_TRUE(steps.log.empty());
  }
  {
    Fixture f;
    auto request = open_close_request(f.state, "quit");
    f.now += 60s;
    ScriptedSteps steps;
    auto done = finish_close(f.state, request->request_id, steps);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, sentences::kExpired);
  }
  {
    Fixture f;
    auto request = open_close_request(f.state, "lock");
    // Passing true lets this guard start although the lock request is already pending; it must
    // live until finish_close has returned.
    auto guard = begin_operation(f.state, true);  // a store still running
    ScriptedSteps steps;
    auto done = finish_close(f.state, request->request_id, steps);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, sentences::kBusy);
    EXPECT_TRUE(steps.log.empty()) << "nothing is checkpointed or dropped";
  }
  {
    Fixture f;
    auto request = open_close_request(f.state, "quit");
    ScriptedSteps steps;
    steps.checkpoint = user_error(sentences::kCheckpointBusy);
    auto done = finish_close(f.state, request->request_id, steps);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, sentences::kCheckpointBusy);
    // The exit may not be approved when the checkpoint failed, or the program could close on
    // unsaved work.
    EXPECT_FALSE(exit_approved(f.state));
    EXPECT_TRUE(begin_operation(f.state, false).ok()) << "the failed finish withdrew the request";
  }
  {
    Fixture f;
    f.set_behavior(CloseBehavior::Tray);
    // The tray has to be available for the request to open at all; the failure tested here comes
    // later, when hiding the window fails.
    f.set_tray(true);
    auto request = open_close_request(f.state, "close");
    ScriptedSteps steps;
    steps.hide_ok = false;
    auto done = finish_close(f.state, request->request_id, steps);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error().message, sentences::kTrayFailed);
  }
}

}  // namespace
}  // namespace tessaryn::lifecycle
