/*
 * Exercises the command dispatcher from the outside: which names it knows, how it checks
 * arguments, nesting depth and required states, which thread a body runs on, and what a shut-down
 * does with waiting work. Tests that send commands build their own Dispatcher, register states and
 * bodies on it, and then usually go through call, which turns the callback answer into a return
 * value. States and bodies must be registered before the command that needs them is sent, or the
 * answer is an error text. Those texts are compared whole, so a changed word in the dispatcher
 * fails here.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "dispatch/dispatch_command.h"

namespace tessaryn::dispatch {
namespace {

// Written out separately from command_specs(), so a command added, dropped or renamed in the table
// fails the first test until this list and the count of 45 follow.
const char* const kAllNames[] = {
    "desktop_bootstrap", "local_account_create", "local_account_unlock", "local_account_lock",
    "local_account_change_credentials", "local_account_avatar_select", "local_account_avatar_remove",
    "local_age_update", "desktop_store", "desktop_export", "desktop_backup_pick", "desktop_backup_decrypt",
    "desktop_backup_legacy", "desktop_backup_cancel", "desktop_request_close", "desktop_cancel_close",
    "desktop_finish_close", "desktop_lifecycle_settings", "desktop_lifecycle_update", "desktop_update_check",
    "desktop_update_install", "support_open_link", "feedback_pick_attachments", "feedback_remove_attachment",
    "feedback_submit", "ais_sandbox_begin", "ais_sandbox_status", "ais_sandbox_reset", "ais_live",
    "child_accounts_list", "child_account_create", "child_account_remove", "child_account_reset", "child_profile",
    "child_journal_update", "household_info", "household_parent_create", "household_parent_revoke",
    "premium_data", "premium_document", "premium_archive", "premium_report_export", "premium_coach_export",
    "premium_coach_import", "device_sync"};

// Registers the keys that let every command in the table get past the state check. When a command
// starts to need a new state, its key has to be added here too, or tests that expect a body to run
// get the state error instead.
void register_all_states(Dispatcher& d) {
  for (const char* key : {"app", "state", "desktop", "backups", "jobs", "sandbox", "operation", "sync"})
    d.register_state(key);
}

// Makes a blocking call out of the callback interface. The callback refers to the local promise,
// which works because future.get() does not return before the value is set. It relies on exactly
// one answer: a second set_value would throw, and a command dropped without an answer cannot be
// sent through here.
CommandAnswer call(Dispatcher& d, const std::string& name, const nlohmann::json& args) {
  std::promise<CommandAnswer> answer;
  auto future = answer.get_future();
  d.dispatch_command(name, args, [&answer](CommandAnswer a) { answer.set_value(std::move(a)); });
  EXPECT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready) << name;
  return future.get();
}

// Arguments that satisfy every command's declared kinds.
nlohmann::json valid_args(const CommandSpec& spec) {
  // Starts as an object rather than null, so a command with no required arguments is sent {}.
  nlohmann::json args = nlohmann::json::object();
  for (const auto& a : spec.args) {
    switch (a.kind) {
      case ArgKind::Text: args[std::string(a.key)] = "x"; break;
      case ArgKind::YesNo: args[std::string(a.key)] = true; break;
      case ArgKind::TextList: args[std::string(a.key)] = nlohmann::json::array({"a"}); break;
      case ArgKind::Json: args[std::string(a.key)] = nlohmann::json::object(); break;
      default: break;  // may be absent
    }
  }
  return args;
}

TEST(Dispatch, KnowsExactlyTheFortyFiveNames) {
  std::set<std::string_view> names;
  for (const auto& spec : command_specs()) names.insert(spec.name);
  // Both sizes are needed: the table size alone would miss a duplicate and the set size alone
  // would hide one. With 45 distinct names, finding all 45 entries of kAllNames leaves no room for
  // an unlisted one.
  EXPECT_EQ(names.size(), 45u);
  EXPECT_EQ(command_specs().size(), 45u);
  for (const char* name : kAllNames) EXPECT_TRUE(names.contains(name)) << name;

  std::set<std::string_view> async;
  for (const auto& spec : command_specs())
    if (spec.mode == Mode::Async) async.insert(spec.name);
  // Comparing whole sets catches a command that became async as well as one that stopped being
  // async; the mode decides whether a body leaves the calling thread.
  EXPECT_EQ(async, (std::set<std::string_view>{"feedback_submit", "ais_sandbox_begin", "ais_live", "device_sync",
                                               "desktop_update_check", "desktop_update_install"}));
}

TEST(Dispatch, EveryKnownNameReachesItsBodyOrTheNotAvailableSentence) {
  Dispatcher d(2, 1);
  register_all_states(d);
  // The only body registered, so every other command has to pass the name, argument and state
  // checks and then end at the not-available sentence.
  d.register_body("desktop_bootstrap", [](const CommandCall&) { return CommandAnswer::success("snapshot"); });
  for (const auto& spec : command_specs()) {
    CommandAnswer a = call(d, std::string(spec.name), valid_args(spec));
    if (spec.name == "desktop_bootstrap") {
      EXPECT_TRUE(a.ok);
      EXPECT_EQ(a.value, "snapshot");
    } else {
      EXPECT_FALSE(a.ok) << spec.name;
      EXPECT_EQ(a.error, kNotAvailableSentence) << spec.name;
    }
  }
}

// Covers case, surrounding spaces, a mere prefix and a different separator: the name is neither
// trimmed nor folded before the lookup, and it is repeated unchanged in the error.
TEST(Dispatch, OnlyExactNamesMatch) {
  Dispatcher d(2, 1);
  register_all_states(d);
  for (const char* name : {"Desktop_bootstrap", "desktop_bootstrap ", " desktop_bootstrap", "desktop_boot",
                           "DESKTOP_BOOTSTRAP", "desktop-bootstrap", ""}) {
    CommandAnswer a = call(d, name, nlohmann::json::object());
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "Command " + std::string(name) + " not found");
  }
}

// One bad call: the command, the arguments sent, and the complete error text expected for them.
struct ArgFault {
  const char* command;
  nlohmann::json args;
  const char* expected;
};

TEST(Dispatch, ArgumentFaultsGiveTheShellsTextAndRunNothing) {
  // An absent key and a null are different faults for a required string: the first is "missing
  // required key", the second "invalid type: null". For `expected`, -1 is an "invalid value"
  // because it is an integer outside the u64 range, while 1.5 and "1" are an "invalid type". In a
  // list the offending element is reported, so ["a", 2] names integer `2` and not the sequence.
  const std::vector<ArgFault> faults = {
      {"local_account_unlock", {{"credential", "a"}, {"method", "pin"}},
       "invalid args `accountId` for command `local_account_unlock`: command local_account_unlock missing required "
       "key accountId"},
      {"local_account_unlock", {{"accountId", 5}, {"credential", "a"}, {"method", "pin"}},
       "invalid args `accountId` for command `local_account_unlock`: invalid type: integer `5`, expected a string"},
      {"local_account_unlock", {{"accountId", nullptr}, {"credential", "a"}, {"method", "pin"}},
       "invalid args `accountId` for command `local_account_unlock`: invalid type: null, expected a string"},
      {"local_account_unlock", {{"accountId", "a"}, {"credential", {1}}, {"method", "pin"}},
       "invalid args `credential` for command `local_account_unlock`: invalid type: sequence, expected a string"},
      {"desktop_backup_legacy", {{"sessionToken", "t"}, {"token", "k"}, {"confirmLegacy", "true"}},
       "invalid args `confirmLegacy` for command `desktop_backup_legacy`: invalid type: string \"true\", expected a "
       "boolean"},
      {"premium_data", {{"sessionToken", "t"}, {"moduleId", "m"}, {"operation", "save"}, {"expected", -1}},
       "invalid args `expected` for command `premium_data`: invalid value: integer `-1`, expected u64"},
      {"premium_data", {{"sessionToken", "t"}, {"moduleId", "m"}, {"operation", "save"}, {"expected", 1.5}},
       "invalid args `expected` for command `premium_data`: invalid type: floating point `1.5`, expected u64"},
      {"premium_data", {{"sessionToken", "t"}, {"moduleId", "m"}, {"operation", "save"}, {"expected", "1"}},
       "invalid args `expected` for command `premium_data`: invalid type: string \"1\", expected u64"},
      {"feedback_submit",
       {{"sessionToken", "t"}, {"category", "c"}, {"message", "m"}, {"attachmentIds", {"a", 2}}},
       "invalid args `attachmentIds` for command `feedback_submit`: invalid type: integer `2`, expected a string"},
      {"feedback_submit", {{"sessionToken", "t"}, {"category", "c"}, {"message", "m"}, {"attachmentIds", "a"}},
       "invalid args `attachmentIds` for command `feedback_submit`: invalid type: string \"a\", expected a sequence"},
      {"feedback_submit",
       {{"sessionToken", "t"}, {"category", "c"}, {"message", "m"}, {"contactEmail", 3}, {"attachmentIds", {}}},
       "invalid args `contactEmail` for command `feedback_submit`: invalid type: integer `3`, expected a string"},
      {"desktop_store", nlohmann::json::object(),
       "invalid args `payload` for command `desktop_store`: command desktop_store missing required key payload"},
      {"premium_document", {{"sessionToken", "t"}, {"operation", "list"}, {"documentId", false}},
       "invalid args `documentId` for command `premium_document`: invalid type: boolean `false`, expected a string"},
  };
  for (const auto& f : faults) {
    // A fresh dispatcher for each case, because several cases share a command and registering a
    // second body under the same name throws.
    Dispatcher d(2, 1);
  register_all_states(d);
    // Atomic because feedback_submit is an async command, so its body would run on another thread.
    std::atomic<bool> ran{false};
    d.register_body(f.command, [&ran](const CommandCall&) {
      ran = true;
      return CommandAnswer::success(nullptr);
    });
    CommandAnswer a = call(d, f.command, f.args);
    EXPECT_FALSE(a.ok) << f.command << " " << f.args.dump();
    EXPECT_EQ(a.error, f.expected) << f.args.dump();
    EXPECT_FALSE(ran) << f.command << " ran on bad arguments";
  }
}

TEST(Dispatch, OptionalKindsAcceptNullAndMissing) {
  Dispatcher d(2, 1);
  register_all_states(d);
  std::vector<std::string> seen;
  // premium_data is not async, so the body runs on the calling thread and can append to seen
  // without a lock. Each call adds two entries, one for the count and one for the JSON value.
  d.register_body("premium_data", [&seen](const CommandCall& c) {
    auto expected = c.args.count_or_null("expected");
    seen.push_back(expected ? std::to_string(*expected) : "none");
    seen.push_back(c.args.json("data").is_null() ? "no data" : c.args.json("data").dump());
    return CommandAnswer::success(nullptr);
  });
  // Leaves out `expected` and `data`; the second call sends both as null, and the body must not be
  // able to tell the two apart.
  nlohmann::json base = {{"sessionToken", "t"}, {"moduleId", "m"}, {"operation", "load"}};
  EXPECT_TRUE(call(d, "premium_data", base).ok);
  base["expected"] = nullptr;
  base["data"] = nullptr;
  EXPECT_TRUE(call(d, "premium_data", base).ok);
  // The largest u64, 2^64 - 1. A count that passed through a signed integer or a double on its way
  // to the body would not come back with these digits.
  base["expected"] = 18446744073709551615ull;
  base["data"] = {{"a", 1}};
  base["ignored"] = "extra keys are ignored";
  EXPECT_TRUE(call(d, "premium_data", base).ok);
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "no data", "none", "no data", "18446744073709551615",
                                            "{\"a\":1}"}));
}

TEST(Dispatch, MissingStateIsTheShellsStateError) {
  Dispatcher d(1, 1);
  // Every other state is left out, and no body is registered either. The answer still names the
  // state, so that check comes before the not-available sentence.
  d.register_state("app");
  CommandAnswer a = call(d, "desktop_bootstrap", nlohmann::json::object());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "state not managed for field `state` on command `desktop_bootstrap`");
}

TEST(Dispatch, LongRunningCommandsRunOffTheCallingThread) {
  Dispatcher d(2, 1);
  register_all_states(d);
  // Plain variables are enough: the body writes its thread id before the answer is set, and the
  // test reads it only after call has received that answer.
  std::thread::id body_thread, sync_thread;
  d.register_body("desktop_update_check", [&body_thread](const CommandCall&) {
    body_thread = std::this_thread::get_id();
    return CommandAnswer::success("idle");
  });
  d.register_body("support_open_link", [&sync_thread](const CommandCall&) {
    sync_thread = std::this_thread::get_id();
    return CommandAnswer::success(nullptr);
  });
  // The returned value proves that the body ran. Without it, the thread comparison below would
  // also pass on an id that was never assigned.
  EXPECT_EQ(call(d, "desktop_update_check", nlohmann::json::object()).value, "idle");
  EXPECT_TRUE(call(d, "support_open_link", {{"url", "https://example.invalid/"}}).ok);
  EXPECT_NE(body_thread, std::this_thread::get_id());
  EXPECT_EQ(sync_thread, std::this_thread::get_id());
}

// An argument object with `levels` levels of objects (the argument object itself is the first).
nlohmann::json nested(std::size_t levels) {
  nlohmann::json value = nlohmann::json::object();
  // Builds from the inside out, moving at each step so that no level is copied. nested(1) is {}
  // and nested(3) is {"a":{"a":{}}}.
  for (std::size_t i = 1; i < levels; ++i) {
    nlohmann::json outer = nlohmann::json::object();
    outer["a"] = std::move(value);
    value = std::move(outer);
  }
  return value;
}

TEST(Dispatch, NestingBeyondTheLimitIsRefusedFirstForEveryCommand) {
  Dispatcher d(2, 1);
  register_all_states(d);
  std::atomic<int> ran{0};
  // Every command gets a body, so a count of zero below means that the depth check stopped the
  // call and not that there was nothing to run.
  for (const auto& spec : command_specs()) {
    d.register_body(spec.name, [&ran](const CommandCall&) {
      ++ran;
      return CommandAnswer::success(nullptr);
    });
  }
  // Deep enough to overflow a thread's stack if anything copied or walked it recursively; under a key no
  // command declares, so nothing but the depth can refuse it.
  for (const auto& spec : command_specs()) {
    nlohmann::json args = valid_args(spec);
    args["extra"] = nested(100'000);  // moved in: a copy would itself recurse that deep
    const std::string name(spec.name);
    const CommandAnswer a = call(d, name, args);
    EXPECT_FALSE(a.ok) << name;
    EXPECT_EQ(a.error, "invalid args for command `" + name + "`: nested deeper than 64 levels") << name;
  }
  EXPECT_EQ(ran.load(), 0) << "a body ran on a value nested too deep";
  // Also before the name is looked up.
  EXPECT_EQ(call(d, "no_such_command", nested(100'000)).error,
            "invalid args for command `no_such_command`: nested deeper than 64 levels");

  // The limit itself: 64 levels pass, 65 do not.
  nlohmann::json at_limit = valid_args(*find_command("premium_data"));
  // The argument object is level one, so nested(63) under a key makes 64 levels and nested(64)
  // makes 65.
  at_limit["data"] = nested(63);
  EXPECT_TRUE(call(d, "premium_data", at_limit).ok);
  EXPECT_EQ(ran.load(), 1);
  at_limit["data"] = nested(64);
  EXPECT_FALSE(call(d, "premium_data", at_limit).ok);
  nlohmann::json arrays = valid_args(*find_command("device_sync"));
  nlohmann::json list = nlohmann::json::array();
  // Seventy wraps around an empty array give 71 arrays, 72 levels with the argument object.
  // json::array is spelled out so that a single element is wrapped and not taken as a copy.
  for (int i = 0; i < 70; ++i) list = nlohmann::json::array({std::move(list)});
  arrays["input"] = list;
  EXPECT_FALSE(call(d, "device_sync", arrays).ok) << "arrays count as levels too";
}

TEST(Dispatch, ErrorTextsRepeatAtMostAShortPieceOfWhatThePageSent) {
  Dispatcher d(2, 1);
  register_all_states(d);
  // A 10 MB argument of the wrong type: its start, cut at a character and marked, and nothing more.
  const std::string huge = "\u00e9" + std::string(10'000'000, 'x');
  const CommandAnswer wrong = call(d, "desktop_backup_legacy", {{"sessionToken", "t"}, {"token", "k"}, {"confirmLegacy", huge}});
  // The limit is 64 bytes, not characters: the two bytes of é plus 62 x fill it, and the ellipsis
  // is added on top.
  EXPECT_EQ(wrong.error, "invalid args `confirmLegacy` for command `desktop_backup_legacy`: invalid type: string \"\u00e9" +
                             std::string(62, 'x') + "\u2026\", expected a boolean");
  // Cut before a character that would not fit whole.
  EXPECT_EQ(echoed(std::string(63, 'a') + "\u00e9" + "b"), std::string(63, 'a') + "\u2026");
  EXPECT_EQ(echoed(std::string(64, 'a')), std::string(64, 'a'));

  // A 1 MB command name.
  const std::string name(1'000'000, 'n');
  EXPECT_EQ(call(d, name, nlohmann::json::object()).error, "Command " + std::string(64, 'n') + "\u2026 not found");
  EXPECT_EQ(call(d, "desktop_bootstrap ", nlohmann::json::object()).error, "Command desktop_bootstrap  not found");
}

// Lets the first command go when it is destroyed: only dropping the queued command that holds it ends the
// first one, so a shut-down that kept (or ran) queued commands would never return.
struct ReleaseWhenDropped {
  explicit ReleaseWhenDropped(std::promise<void>* r) : release(r) {}
  // A copy would set the same promise a second time when it was destroyed, and that throws.
  ReleaseWhenDropped(const ReleaseWhenDropped&) = delete;
  ReleaseWhenDropped& operator=(const ReleaseWhenDropped&) = delete;
  ~ReleaseWhenDropped() { release->set_value(); }
  // Borrowed, not owned: the promise has to outlive this object, whose destructor writes to it.
  std::promise<void>* release;
};

TEST(Dispatch, ShuttingDownWaitsForRunningCommandsAndDropsTheOnesNotStarted) {
  Dispatcher d(1, 1);
  register_all_states(d);
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> bodies{0};
  std::atomic<bool> finished{false};
  d.register_body("desktop_update_check", [&](const CommandCall&) {
    // Only the first body signals and blocks. A second one, if it wrongly ran, would return at
    // once and show up in the count instead of setting started twice.
    if (++bodies == 1) {
      started.set_value();
      released.wait();
      finished = true;
    }
    return CommandAnswer::success(nullptr);
  });
  std::atomic<int> answers{0};
  d.dispatch_command("desktop_update_check", nlohmann::json::object(), [&](CommandAnswer) { ++answers; });
  // Without this wait the first command might itself still be queued when the shut-down begins,
  // and would be dropped instead of waited for.
  started.get_future().wait();
  // One worker: the second waits in the queue behind the first, holding what lets the first go.
  auto releaser = std::make_shared<ReleaseWhenDropped>(&release);
  d.dispatch_command("desktop_update_check", nlohmann::json::object(),
                     [&answers, releaser](CommandAnswer) { ++answers; });
  // Gives up the test's own reference, so the queued callback holds the last one. If it were kept,
  // release would not be set and shut_down would wait for the first body for ever.
  releaser.reset();
  // The order inside matters: the queue is dropped, which destroys the holder and sets release;
  // the first body then wakes, finishes and is answered, and only after that does this return.
  d.shut_down();
  EXPECT_TRUE(finished.load()) << "shut_down returned while a command still ran";
  EXPECT_EQ(bodies.load(), 1) << "a command that had not started ran during the shut-down";
  // The one answer belongs to the first command; a dropped command's callback is destroyed without
  // being called.
  EXPECT_EQ(answers.load(), 1);
  // After the shut-down nothing long-running starts.
  d.dispatch_command("desktop_update_check", nlohmann::json::object(), [&](CommandAnswer) { ++answers; });
  // Neither count moves, so a late command gets no answer at all. That is why it goes to
  // dispatch_command directly and not through call, which waits for one.
  EXPECT_EQ(bodies.load(), 1);
  EXPECT_EQ(answers.load(), 1);
}

TEST(Dispatch, RegisteringOutsideTheTableOrTwiceIsRefused) {
  Dispatcher d(2, 1);
  register_all_states(d);
  // Both refusals are exceptions at registration, so a misspelt or doubled name shows up before
  // any command is sent.
  EXPECT_THROW(d.register_body("no_such", [](const CommandCall&) { return CommandAnswer::success(nullptr); }),
               std::logic_error);
  d.register_body("child_profile", [](const CommandCall&) { return CommandAnswer::success(nullptr); });
  EXPECT_THROW(d.register_body("child_profile", [](const CommandCall&) { return CommandAnswer::success(nullptr); }),
               std::logic_error);
}

}  // namespace
}  // namespace tessaryn::dispatch
