// Listing and restoring safety copies through `device_sync`: which files count as copies, their order, and
// every refusal before the administration is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "device_sync/safety_copy.h"
#include "device_sync/sync_commands.h"
#include "device_sync/sync_config.h"
#include "device_sync/sync_crypto.h"
#include "device_sync/sync_snapshot.h"
#include "platform/file_write.h"
#include "household_fixture.h"
#include "lifecycle/lifecycle_state.h"

namespace tessaryn::device_sync {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Key of the ledger record that set_note() writes and note() reads back.
constexpr const char* kLedger = "zantorilek.public.proef.v1";

// Turns a result into one comparable text. A success becomes "(ok) " plus its JSON, so a test that
// expects a refusal fails with the actual answer in view.
std::string error_of(const auto& r) { return r ? "(ok) " + r->dump() : r.error().message; }

// Builds a ledger in which only the note of the single payment varies. Two states thus differ in
// one text, which is enough to tell which of them is in place after a restore.
json ledger_with(const std::string& note) {
  return json{{"debts", json::array()}, {"invoices", json::array()},
              {"payments", json::array({json{{"id", "p1"}, {"amount", 100}, {"note", note}}})},
              {"recurring", json::array()}, {"settings", json::object()}, {"version", 1}};
}

// World for the copy tests: one household with an owner session and a connection record written
// straight to the store, without enabling through the service. Members are initialised in the
// order they are declared, so w has to stay first; lifecycle and services are built from it.
struct DeviceSyncSafety : ::testing::Test {
  testing::HouseholdWorld w;
  lifecycle::LifecycleState lifecycle{w.fx.dir.path() / "data", {}, w.fx.random};
  SyncState sync;
  // No action here reaches the service.
  SyncServices services{w.state, lifecycle, sync, w.fx.clock, w.fx.random,
                        SyncService{"https://127.0.0.1:9/api/tessaryn/", "127.0.0.1", {}}};
  vault::Session owner;
  // Read again at each run(), so a test can switch to another session by assigning a new token.
  std::string token;
  // The test's own copy of the connection record. Changing it has no effect on the store until it
  // is written again under kConfigKey.
  Config current;

  // The household must exist before a session can be made for it. One owner session is kept for
  // direct access to records, and another is installed to obtain the token that the actions use.
  void SetUp() override {
    w.add_household();
    owner = w.owner_session();
    token = w.install(w.owner_session());
    current.channel_id = std::string(64, 'c');
    current.key = new_channel_key(w.fx.random);
    current.role = "owner";
    // Revision 7 and the baseline below are recognisable values that a restore must leave as they
    // are.
    current.revision = 7;
    current.baseline_hash = std::string(64, '0');
    w.write_record(owner, kConfigKey, serialize_config(current));
    set_note("eerst");
  }

  fs::path folder() { return w.state.data_directory / "sync-recovery"; }
  void set_note(const std::string& note) { w.write_record(owner, kLedger, ledger_with(note).dump()); }
  // Gives an empty text when there is no ledger, so a lost record shows up as a failed comparison.
  std::string note() {
    auto text = w.read_record(owner, kLedger);
    return text ? json::parse(*text)["payments"][0]["note"].get<std::string>() : "";
  }
  // A missing or unreadable record gives a default Config, which the comparisons on revision and
  // key then expose.
  Config stored_config() {
    auto text = w.read_record(owner, kConfigKey);
    auto c = parse_config(text ? *text : "");
    return c ? *c : Config{};
  }
  // The folder need not exist before the first copy. The check comes first because
  // directory_iterator throws on a missing folder.
  std::set<std::string> files() {
    std::set<std::string> out;
    if (fs::exists(folder()))
      for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
    return out;
  }
  // A copy of the current local state sealed with the given record; answers its id.
  std::string copy_now(const Config& config) {
    // The id of the new copy is found by comparing the folder before and after: the one name that
    // was not there yet, without its extension. EXPECT is used instead of ASSERT because ASSERT
    // can only leave a function that returns void.
    const auto before = files();
    auto snapshot = local_sync_snapshot(w.state, token);
    EXPECT_TRUE(snapshot) << snapshot.error().message;
    auto made = make_safety_copy(w.state, token, w.fx.random, config, *snapshot);
    EXPECT_TRUE(made) << made.error().message;
    for (const auto& name : files())
      if (!before.contains(name)) return name.substr(0, name.size() - kRecoveryExtension.size());
    ADD_FAILURE() << "no copy written";
    return "";
  }
  fs::path file_of(const std::string& id) { return folder() / (id + ".tessaryn-sync"); }
  void set_time(const fs::path& file, std::int64_t seconds) {
    // Listing takes createdAt from the file's modification time, so tests set it here instead of
    // waiting. The file clock may count from another epoch than the system clock, hence the
    // conversion with from_sys.
    fs::last_write_time(file, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds))));
  }
  // Replaces a file that already exists, which lets a test put a changed version under the id of a
  // real copy.
  void write_file(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  // The outer layer of a copy is plain JSON with channelId, commitId and the sealed data, so tests
  // can change one of these without the key.
  json copy_json(const std::string& id) {
    std::ifstream in(file_of(id), std::ios::binary);
    return json::parse(in);
  }
  Result<nlohmann::ordered_json> run(json input) { return device_sync(services, token, input); }
  json list() {
    auto r = run({{"action", "recoveries"}});
    EXPECT_TRUE(r) << error_of(r);
    return r ? json::parse(r->dump())["recoveries"] : json();
  }
  std::vector<std::string> listed_ids() {
    std::vector<std::string> out;
    for (const auto& e : list()) out.push_back(e["id"]);
    return out;
  }
  // Confirms every time; the case without proper confirmation has to go through run() with its own
  // input.
  Result<nlohmann::ordered_json> restore(const json& id) {
    return run({{"action", "restore_recovery"}, {"id", id}, {"confirmed", true}});
  }
};

// Records the writer's steps: a copy is only safe once its folder entry is on the disk too.
class RecordingSteps final : public platform::WriteSteps {
 public:
  // Logs the step before deciding on its result, so a failing step is recorded too. With fail_sync
  // set the real sync is skipped and the writer gets an I/O error.
  std::error_code sync(const platform::UniqueFd& file) override {
    log.push_back("sync");
    return fail_sync ? std::make_error_code(std::errc::io_error) : WriteSteps::sync(file);
  }
  // Includes the folder's path in the log, so the test sees which folder was synced as well as
  // when.
  std::error_code sync_folder(const fs::path& dir) override {
    log.push_back("folder " + dir.string());
    return WriteSteps::sync_folder(dir);
  }
  std::vector<std::string> log;
  bool fail_sync = false;
};

TEST_F(DeviceSyncSafety, ACopyIsForcedToTheDiskWithItsFolderAndAFailedOneLeavesNothing) {
  auto snapshot = local_sync_snapshot(w.state, token);
  ASSERT_TRUE(snapshot) << snapshot.error().message;
  RecordingSteps steps;
  const auto made = make_safety_copy(w.state, token, w.fx.random, current, *snapshot, &steps);
  ASSERT_TRUE(made) << made.error().message;
  // The file goes first and its folder second. The reverse order could leave a lasting folder
  // entry for a file whose content never reached the disk.
  EXPECT_EQ(steps.log, (std::vector<std::string>{"sync", "folder " + folder().string()}));
  ASSERT_EQ(files().size(), 1u);

  RecordingSteps failing;
  failing.fail_sync = true;
  const auto failed = make_safety_copy(w.state, token, w.fx.random, current, *snapshot, &failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "De veiligheidskopie kon niet volledig worden bewaard.");
  // The count stays at the 1 of the successful copy: the failed write has to remove its partial
  // file, and the earlier copy must survive.
  EXPECT_EQ(files().size(), 1u) << "a copy that was not finished was left in the folder";
}

TEST_F(DeviceSyncSafety, NoFolderListsNothingAndAnUnlinkedAdministrationIsRefused) {
  // No copy has been made yet, so the folder does not exist. That is an empty list and not an
  // error.
  EXPECT_EQ(list(), json::array());
  {
    // The guard lives only in this block, so the desktop state is released again before the next
    // action runs.
    auto lock = vault::lock_desktop_state(w.state);
    ASSERT_TRUE(lock && vault::delete_profile_record(**lock, owner, kConfigKey));
  }
  EXPECT_EQ(error_of(run({{"action", "recoveries"}})), "Koppel deze administratie eerst aan je andere apparaat.");
  // No copy with this id exists either, so the sentence shows that the connection is checked
  // before the copy is looked up.
  EXPECT_EQ(error_of(restore(std::string(36, 'a'))), "Koppel deze administratie eerst aan je andere apparaat.");
}

TEST_F(DeviceSyncSafety, ListsNewestFirstWithIdAndTimeOnly) {
  const std::string a = copy_now(current), b = copy_now(current), c = copy_now(current);
  // The times put b first, then c, then a. This differs from the order of creation and from its
  // reverse, so neither can pass for sorting by time.
  set_time(file_of(a), 1'700'000'000);
  set_time(file_of(b), 1'700'000'300);
  set_time(file_of(c), 1'700'000'100);
  const json entries = list();
  ASSERT_EQ(entries.size(), 3u);
  // Comparing the full text proves that an entry holds these two fields and nothing more, such as
  // a path or a channel id.
  EXPECT_EQ(entries[0].dump(), json({{"createdAt", 1'700'000'300}, {"id", b}}).dump());
  EXPECT_EQ(entries[1]["id"], c);
  EXPECT_EQ(entries[2]["id"], a);
  EXPECT_EQ(entries[2]["createdAt"], 1'700'000'000);
}

TEST_F(DeviceSyncSafety, CopiesOfTheSameSecondKeepTheFolderOrder) {
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(copy_now(current));
  // With equal times the sort has nothing to go by, so entries must keep the order in which the
  // folder was read. A sort that is not stable could shuffle them.
  for (const auto& id : ids) set_time(file_of(id), 1'700'000'000);
  std::vector<std::string> folder_order;
  // Folder order is unspecified and need not follow creation, so the expected order is read from
  // the folder itself.
  for (const auto& e : fs::directory_iterator(folder()))
    folder_order.push_back(e.path().stem().string());
  EXPECT_EQ(listed_ids(), folder_order);
}

TEST_F(DeviceSyncSafety, OnlyReadableCopiesOfThisAdministrationAreListed) {
  const std::string good = copy_now(current);
  const std::string text = copy_json(good).dump();
  // Other UUID spellings count as copy names.
  const std::string braced = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
  const std::string urn = "URN:UUID:6f9619ff-8b86-d011-b42d-00c04fc964fe";
  const std::string plain = "6f9619ff8b86d011b42d00c04fc964fd";
  // The same valid content under three other UUID spellings: with braces, with an upper-case URN
  // prefix and without hyphens. The listing must give the id back exactly as it is spelled in the
  // file name, since restoring looks the file up by it.
  for (const auto& id : {braced, urn, plain}) write_file(file_of(id), text);
  // None of these is.
  write_file(folder() / (good + ".txt"), text);
  write_file(folder() / "not-a-uuid.tessaryn-sync", text);
  write_file(folder() / ".tessaryn-sync", text);
  write_file(file_of("11111111-2222-4333-8444-555555555555"), "{niet json");
  json foreign = copy_json(good);
  // Well-formed channel id, but neither the current one nor one with an archived record, so the
  // copy belongs to another administration.
  foreign["channelId"] = std::string(64, 'e');
  write_file(file_of("22222222-2222-4333-8444-555555555555"), foreign.dump());
  json no_channel = copy_json(good);
  no_channel["channelId"] = 5;
  write_file(file_of("33333333-2222-4333-8444-555555555555"), no_channel.dump());
  fs::create_directories(file_of("44444444-2222-4333-8444-555555555555"));
  // The target is a good copy, so being a link is the sole reason to leave this entry out.
  fs::create_symlink(file_of(good), file_of("55555555-2222-4333-8444-555555555555"));

  std::vector<std::string> ids = listed_ids();
  // Both lists are sorted because the files' times are not set here and their order is not what
  // this test is about.
  std::sort(ids.begin(), ids.end());
  std::vector<std::string> want{good, braced, urn, plain};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(ids, want);
}

TEST_F(DeviceSyncSafety, RestoresACopyAsALocalChangeAfterCopyingTheCurrentState) {
  const std::string id = copy_now(current);
  // The copy holds "eerst" and the device now holds "later". Restoring must bring "eerst" back and
  // first save "later" as one extra file.
  set_note("later");
  const auto before = files();
  auto r = restore(id);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(r->dump(), R"({"reload":true,"state":"restored"})");
  EXPECT_EQ(note(), "eerst");
  EXPECT_EQ(files().size(), before.size() + 1) << "the replaced state is kept as a new copy";
  const Config after = stored_config();
  // Restoring changes the content but not the connection record. With revision and baseline
  // untouched the restored state counts as a local change, as pendingChanges confirms below, so it
  // goes through the usual exchange.
  EXPECT_EQ(after.revision, 7u);
  EXPECT_EQ(after.baseline_hash, current.baseline_hash);
  EXPECT_EQ(after.key, current.key);
  auto status = run({{"action", "status"}});
  ASSERT_TRUE(status) << error_of(status);
  EXPECT_EQ((*status)["pendingChanges"], true);

  // The new copy brings the replaced state back.
  std::string newest;
  for (const auto& name : files())
    if (!before.contains(name)) newest = name.substr(0, name.size() - kRecoveryExtension.size());
  // Undoes the first restore with the copy it made, which shows that this copy is complete and can
  // be opened.
  ASSERT_TRUE(restore(newest));
  EXPECT_EQ(note(), "later");
}

TEST_F(DeviceSyncSafety, ACopyOfAnEndedConnectionOpensWithTheArchivedKey) {
  Config old = current;
  old.channel_id = std::string(64, 'a');
  old.key = new_channel_key(w.fx.random);
  old.stopped = true;
  // Archived under its own channel id, the place where the key is looked up when a copy names a
  // channel other than the current one.
  w.write_record(owner, std::string(kArchivePrefix) + old.channel_id, serialize_config(old));
  const std::string id = copy_now(old);
  set_note("nieuw");
  current.stopped = true;  // a stopped record still reaches its copies
  w.write_record(owner, kConfigKey, serialize_config(current));
  EXPECT_EQ(listed_ids(), std::vector<std::string>{id});
  auto r = restore(id);
  ASSERT_TRUE(r) << error_of(r);
  EXPECT_EQ(note(), "eerst");
  // The restore succeeds on a stopped connection and must not bring that connection back to life.
  EXPECT_TRUE(stored_config().stopped);
}

TEST_F(DeviceSyncSafety, RefusalsReplaceNothing) {
  const std::string good = copy_now(current);
  const json copy = copy_json(good);
  // Writes the outer JSON of a good copy under a fixed id after one change, so each case differs
  // from a valid copy in a single respect.
  const auto variant = [&](const char* id, const std::function<void(json&)>& change) {
    json changed = copy;
    change(changed);
    write_file(file_of(id), changed.dump());
    return std::string(id);
  };
  const std::string foreign = variant("10000000-2222-4333-8444-555555555555", [](json& c) {
    c["channelId"] = std::string(64, 'e');
  });
  const std::string no_channel = variant("20000000-2222-4333-8444-555555555555", [](json& c) { c.erase("channelId"); });
  const std::string no_data = variant("30000000-2222-4333-8444-555555555555", [](json& c) { c["data"] = 1; });
  const std::string no_commit = variant("40000000-2222-4333-8444-555555555555", [](json& c) { c.erase("commitId"); });
  const std::string odd_channel = variant("50000000-2222-4333-8444-555555555555", [](json& c) { c["channelId"] = "x"; });
  const std::string damaged = "60000000-2222-4333-8444-555555555555";
  write_file(file_of(damaged), "{\"channelId\":");
  const std::string folder_copy = "70000000-2222-4333-8444-555555555555";
  fs::create_directories(file_of(folder_copy));
  const std::string link = "80000000-2222-4333-8444-555555555555";
  fs::create_symlink(file_of(good), file_of(link));
  // Differs from the "eerst" inside the copies, so a restore that went ahead by mistake would show
  // in note().
  set_note("huidig");
  // Taken after all prepared files are in place, so a later difference can only come from a
  // restore action.
  const auto before = files();

  struct Case {
    const char* name;
    json input;
    // The sentences show how far each case gets: confirmation, id, file, JSON, channel, then data
    // and commit id. The relative path leads to a copy that really exists, so it is refused for
    // its form and not because nothing is there. The channel id "x" gets the same sentence as a
    // malformed copy id.
    std::string want;
  } cases[] = {
      {"not confirmed", {{"action", "restore_recovery"}, {"id", good}, {"confirmed", "true"}},
       "Bevestig eerst dat deze eerdere stand op dit apparaat wordt teruggezet. Een nieuwe veiligheidskopie "
       "bewaart je huidige stand."},
      {"no id", {{"action", "restore_recovery"}, {"confirmed", true}}, "Kies een veiligheidskopie."},
      {"id no text", {{"action", "restore_recovery"}, {"id", 5}, {"confirmed", true}}, "Kies een veiligheidskopie."},
      {"relative path", {{"action", "restore_recovery"}, {"id", "../sync-recovery/" + good}, {"confirmed", true}},
       "Het kopienummer is ongeldig."},
      {"unknown copy",
       {{"action", "restore_recovery"}, {"id", "90000000-2222-4333-8444-555555555555"}, {"confirmed", true}},
       "De veiligheidskopie ontbreekt."},
      {"folder", {{"action", "restore_recovery"}, {"id", folder_copy}, {"confirmed", true}},
       "De veiligheidskopie is ongeldig."},
      {"link", {{"action", "restore_recovery"}, {"id", link}, {"confirmed", true}}, "De veiligheidskopie is ongeldig."},
      {"not json", {{"action", "restore_recovery"}, {"id", damaged}, {"confirmed", true}},
       "De veiligheidskopie is beschadigd."},
      {"no channel", {{"action", "restore_recovery"}, {"id", no_channel}, {"confirmed", true}},
       "De kopieverbinding ontbreekt."},
      {"another account", {{"action", "restore_recovery"}, {"id", foreign}, {"confirmed", true}},
       "Deze kopie hoort bij een andere administratie."},
      {"channel no id", {{"action", "restore_recovery"}, {"id", odd_channel}, {"confirmed", true}},
       "Het kopienummer is ongeldig."},
      {"no data", {{"action", "restore_recovery"}, {"id", no_data}, {"confirmed", true}},
       "De versleutelde kopie ontbreekt."},
      {"no commit", {{"action", "restore_recovery"}, {"id", no_commit}, {"confirmed", true}},
       "De kopiecontrole ontbreekt."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(run(c.input)), c.want) << c.name;
  EXPECT_EQ(note(), "huidig");
  EXPECT_EQ(files(), before) << "no refusal makes a copy";
}

TEST_F(DeviceSyncSafety, ATamperedCopyIsNotOpened) {
  const std::string id = copy_now(current);
  json copy = copy_json(id);
  std::string data = copy["data"];
  // Swaps one character for another letter, so the text keeps its length and stays well formed;
  // the change has to be noticed on opening.
  data[10] = data[10] == 'A' ? 'B' : 'A';
  copy["data"] = data;
  write_file(file_of(id), copy.dump());
  const std::string other = copy_now(current);
  json swapped = copy_json(other);
  swapped["commitId"] = new_sync_id(w.fx.random);
  write_file(file_of(other), swapped.dump());
  const std::string wrong_key = copy_now(current);
  Config stranger = current;
  // The channel id stays the same, so this record is still the one chosen for the copies, but its
  // key did not seal them.
  stranger.key = new_channel_key(w.fx.random);
  w.write_record(owner, kConfigKey, serialize_config(stranger));
  set_note("huidig");
  const auto before = files();
  for (const auto& bad : {id, other, wrong_key}) EXPECT_FALSE(restore(bad)) << bad;
  EXPECT_EQ(note(), "huidig");
  // A copy must open before the current state is saved and replaced, so a failed opening adds no
  // file.
  EXPECT_EQ(files(), before);
}

TEST_F(DeviceSyncSafety, AChildSessionReachesNoCopy) {
  // Made while the owner's token is still in place, as copy_now() takes its snapshot with that
  // token. The copy is real and valid, so the refusal below comes from the kind of account.
  const std::string id = copy_now(current);
  vault::Session child = w.owner_session();
  // An owner session turned into a child's by its account kind, with a token of its own, so
  // everything else about the session stays equal.
  child.scope.kind = vault::AccountKind::child;
  child.token = std::string(43, 'k');
  token = w.install(std::move(child));
  EXPECT_EQ(error_of(run({{"action", "recoveries"}})),
            "Deze functie is alleen beschikbaar in het ontgrendelde ouderaccount.");
  EXPECT_EQ(error_of(restore(id)), "Deze functie is alleen beschikbaar in het ontgrendelde ouderaccount.");
}

}  // namespace
}  // namespace tessaryn::device_sync
