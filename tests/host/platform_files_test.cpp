// The platform layer's file edges: reading private and chosen files (regular files only, never blocking,
// memory from the file's own size) and the one writer every replaced or new file goes through (all bytes,
// the file and then its folder forced to the disk, the old file kept whole on any failure).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/random.h"
#include "lifecycle/window_preferences.h"
#include "platform/chosen_file.h"
#include "platform/file_write.h"
#include "platform/files.h"
#include "premium/documents_files.h"
#include "updating/installer_start.h"
#include "vault_test_support.h"

namespace tessaryn::platform {
namespace {

namespace fs = std::filesystem;
using tessaryn::testing::TempDir;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write(const fs::path& p, std::string_view bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// The odd things a dialog can hand over instead of a file.
struct OddFiles {
  explicit OddFiles(const fs::path& dir)
      : regular(dir / "regular.bin"), link(dir / "link.bin"), pipe(dir / "pipe.bin"), folder(dir / "folder.bin"),
        missing(dir / "missing.bin") {
    write(regular, "twelve bytes");
    fs::create_symlink(regular, link);
    if (::mkfifo(pipe.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
    fs::create_directory(folder);
  }
  fs::path regular, link, pipe, folder, missing;
  const fs::path device{"/dev/zero"};  // endless: only a size check keeps it out
};

// --- reading --------------------------------------------------------------------------------------------

TEST(PlatformRead, APrivateFilesMemoryFollowsTheFileNotTheCap) {
  TempDir dir;
  write(dir.path() / "small", "kort");
  // A cap far beyond any memory: the buffer is sized from the file, so this is an ordinary read.
  SecureBytes out;
  ASSERT_FALSE(read_private_file(dir.path() / "small", std::numeric_limits<std::size_t>::max() / 4, out));
  EXPECT_EQ(out.view(), "kort");

  // Exactly the cap is read; one byte fewer is too large.
  ASSERT_FALSE(read_private_file(dir.path() / "small", 4, out));
  EXPECT_EQ(out.view(), "kort");
  EXPECT_EQ(read_private_file(dir.path() / "small", 3, out), std::errc::file_too_large);
  write(dir.path() / "empty", "");
  ASSERT_FALSE(read_private_file(dir.path() / "empty", 10, out));
  EXPECT_TRUE(out.empty());
}

TEST(PlatformRead, APrivateFileIsARegularFileOnlyAndNeverBlocks) {
  TempDir dir;
  const OddFiles odd(dir.path());
  SecureBytes out;
  EXPECT_EQ(read_private_file(odd.pipe, 100, out), std::errc::invalid_argument);
  EXPECT_EQ(read_private_file(odd.link, 100, out), std::errc::invalid_argument);
  EXPECT_EQ(read_private_file(odd.folder, 100, out), std::errc::invalid_argument);
  EXPECT_EQ(read_private_file(odd.device, 100, out), std::errc::invalid_argument);
  EXPECT_EQ(read_private_file(odd.missing, 100, out), std::errc::no_such_file_or_directory);
}

TEST(PlatformRead, AChosenFileGivesItsCallersSentenceForEachWayItIsNoFile) {
  TempDir dir;
  const OddFiles odd(dir.path());
  const ChosenFileSentences says{"open", "check", "not regular", "too large", "read", "grew"};
  struct Case {
    const char* what;
    fs::path file;
    std::size_t cap;
    ChosenLink links;
    const char* expected;  // nullptr: read
  };
  const std::vector<Case> cases = {
      {"a regular file at the cap", odd.regular, 12, ChosenLink::refuse, nullptr},
      {"a regular file over the cap", odd.regular, 11, ChosenLink::refuse, "too large"},
      {"a named pipe", odd.pipe, 100, ChosenLink::refuse, "not regular"},
      {"a named pipe, links followed", odd.pipe, 100, ChosenLink::follow, "not regular"},
      {"a device", odd.device, 100, ChosenLink::follow, "not regular"},
      {"a folder", odd.folder, 100, ChosenLink::follow, "not regular"},
      {"a link, refused", odd.link, 100, ChosenLink::refuse, "not regular"},
      {"a link to a file, followed", odd.link, 100, ChosenLink::follow, nullptr},
      {"nothing there", odd.missing, 100, ChosenLink::refuse, "open"},
  };
  for (const auto& c : cases) {
    const auto got = read_chosen_file(c.file, c.cap, says, c.links);
    if (c.expected) {
      ASSERT_FALSE(got.ok()) << c.what;
      EXPECT_EQ(got.error().message, c.expected) << c.what;
    } else {
      ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().message;
      EXPECT_EQ(std::string(got->begin(), got->end()), "twelve bytes") << c.what;
    }
    const auto secret = read_chosen_secret_file(c.file, c.cap, says, c.links);
    EXPECT_EQ(secret.ok(), c.expected == nullptr) << c.what;
  }
  // A file whose size is zero yet that has content (as /proc files do) is read as far as the cap allows.
  const auto proc = read_chosen_file("/proc/self/status", 1 << 20, says, ChosenLink::follow);
  ASSERT_TRUE(proc.ok()) << proc.error().message;
  EXPECT_GT(proc->size(), 0u);
  EXPECT_EQ(read_chosen_file("/proc/self/status", 3, says, ChosenLink::follow).error().message, "grew");
}

// --- writing --------------------------------------------------------------------------------------------

// Records every step in order ("write <n>", "sync", "folder <path>"); can fail one of them.
class RecordingSteps final : public WriteSteps {
 public:
  std::error_code write(const UniqueFd& file, std::span<const std::uint8_t> bytes) override {
    log.push_back("write " + std::to_string(bytes.size()));
    if (fail_write_after && bytes.size() > *fail_write_after) {
      (void)WriteSteps::write(file, bytes.first(*fail_write_after));
      return std::make_error_code(std::errc::no_space_on_device);
    }
    return WriteSteps::write(file, bytes);
  }
  std::error_code sync(const UniqueFd& file) override {
    log.push_back("sync");
    if (fail_sync) return std::make_error_code(std::errc::io_error);
    return WriteSteps::sync(file);
  }
  std::error_code sync_folder(const fs::path& folder) override {
    log.push_back("folder " + folder.string());
    return WriteSteps::sync_folder(folder);
  }
  // True when the file and then `folder` were forced to the disk, in that order.
  bool synced_file_then(const fs::path& folder) const {
    const auto file = std::find(log.begin(), log.end(), "sync");
    return file != log.end() && std::find(file, log.end(), "folder " + folder.string()) != log.end();
  }
  std::vector<std::string> log;
  std::optional<std::size_t> fail_write_after;
  bool fail_sync = false;
};

TEST(PlatformWrite, AReplacedFileIsWholeForcedToDiskWithItsFolderAndPrivate) {
  TempDir dir;
  const fs::path target = dir.path() / "document.txt";
  write(target, "oud");
  ::chmod(target.c_str(), 0644);
  RecordingSteps steps;
  ASSERT_FALSE(replace_file(target, bytes_of("nieuw en langer"), {.steps = &steps}));
  EXPECT_EQ(read_all(target), "nieuw en langer");
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_TRUE(steps.synced_file_then(dir.path())) << ::testing::PrintToString(steps.log);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"document.txt"});

  ASSERT_FALSE(replace_file(target, bytes_of("#!/bin/sh\n"), {.permissions = 0700}));
  EXPECT_EQ(mode_of(target), 0700u);
}

TEST(PlatformWrite, AFailedReplacementKeepsTheOldFileAndLeavesNothingBehind) {
  TempDir dir;
  const fs::path target = dir.path() / "backup.tessaryn";
  write(target, "de vorige back-up");
  struct Case {
    const char* what;
    std::optional<std::size_t> fail_write_after;
    bool fail_sync;
  };
  for (const Case& c : {Case{"disk full half-way", 4, false}, Case{"sync refused", std::nullopt, true}}) {
    RecordingSteps steps;
    steps.fail_write_after = c.fail_write_after;
    steps.fail_sync = c.fail_sync;
    const auto failed = replace_file(target, bytes_of("een nieuwe back-up die niet past"), {.steps = &steps});
    ASSERT_TRUE(failed) << c.what;
    EXPECT_EQ(failed->stage, WriteStage::write) << c.what;
    EXPECT_EQ(read_all(target), "de vorige back-up") << c.what;
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"backup.tessaryn"}) << c.what;
  }

  // A name that a rename cannot take (a folder with content) fails at the last step, and the temporary
  // file is gone; a folder that does not exist fails at the first.
  fs::create_directory(dir.path() / "taken");
  write(dir.path() / "taken" / "keep", "x");
  const auto taken = replace_file(dir.path() / "taken", bytes_of("x"));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->stage, WriteStage::replace);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"backup.tessaryn", "taken"}));
  const auto nowhere = replace_file(dir.path() / "missing" / "file", bytes_of("x"));
  ASSERT_TRUE(nowhere);
  EXPECT_EQ(nowhere->stage, WriteStage::create);

  // A temporary name of the caller's own is made new, never reused.
  write(dir.path() / "busy.tmp", "someone else's");
  const auto busy = replace_file(target, bytes_of("x"), {.temporary_name = "busy.tmp"});
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->stage, WriteStage::create);
  EXPECT_EQ(read_all(dir.path() / "busy.tmp"), "someone else's");
  EXPECT_EQ(read_all(target), "de vorige back-up");
}

TEST(PlatformWrite, ANewFileNeverReplacesOneAndIsRemovedWhenItCannotBeFinished) {
  TempDir dir;
  const fs::path file = dir.path() / "copy.tessaryn-sync";
  RecordingSteps steps;
  ASSERT_FALSE(create_new_file(file, bytes_of("kopie"), {.steps = &steps}));
  EXPECT_EQ(read_all(file), "kopie");
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_TRUE(steps.synced_file_then(dir.path())) << ::testing::PrintToString(steps.log);

  const auto again = create_new_file(file, bytes_of("anders"));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->stage, WriteStage::create);
  EXPECT_EQ(read_all(file), "kopie");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_TRUE(create_new_file(dir.path() / "link", bytes_of("x")));
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << "written through a link";

  RecordingSteps failing;
  failing.fail_write_after = 2;
  const auto half = create_new_file(dir.path() / "half", bytes_of("onvolledig"), {.steps = &failing});
  ASSERT_TRUE(half);
  EXPECT_EQ(half->stage, WriteStage::write);
  EXPECT_FALSE(fs::exists(dir.path() / "half")) << "a half-written file was left";
}

// Every writer of the program hands its file to the one writer: the file and its folder reach the disk.
TEST(PlatformWrite, TheProgramsWritersSyncTheFileAndItsFolder) {
  TempDir dir;
  common::SystemRandom random;
  {
    RecordingSteps steps;
    ASSERT_TRUE(lifecycle::save_window_preferences(dir.path(), lifecycle::CloseBehavior::Tray, random, &steps).ok());
    EXPECT_TRUE(steps.synced_file_then(dir.path())) << "preferences: " << ::testing::PrintToString(steps.log);
  }
  {
    RecordingSteps steps;
    const fs::path chosen = dir.path() / "rapport.csv";
    ASSERT_TRUE(premium::write_chosen_file(chosen, bytes_of("a;b\n"), &steps).ok());
    EXPECT_TRUE(steps.synced_file_then(dir.path())) << "chosen file: " << ::testing::PrintToString(steps.log);
    EXPECT_EQ(read_all(chosen), "a;b\n");
  }
  {
    RecordingSteps steps;
    fs::create_directory(dir.path() / "installers");
    updating::PassiveInstallerStarter starter(dir.path() / "installers", &steps);
    // The stand-in installer runs on its own; the test waits for it before its folder goes.
    const fs::path ran = dir.path() / "ran";
    ASSERT_TRUE(starter.start(bytes_of("#!/bin/sh\ntouch '" + ran.string() + "'\n"), "0.7.16").ok());
    for (int i = 0; i < 2000 && !fs::exists(ran); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(ran)) << "the installer did not run";
    const auto made = names_in(dir.path() / "installers");
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(steps.synced_file_then(dir.path() / "installers" / made[0]))
        << "installer: " << ::testing::PrintToString(steps.log);
  }
}

TEST(PlatformWrite, AChosenFileThatCannotBeWrittenKeepsTheEarlierOne) {
  TempDir dir;
  const fs::path chosen = dir.path() / "Tessaryn-modules.tessaryn-modules";
  write(chosen, "de eerdere moduleback-up");
  RecordingSteps steps;
  steps.fail_write_after = 3;
  const auto written = premium::write_chosen_file(chosen, bytes_of("een nieuwe moduleback-up"), &steps);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message, "Het bestand kon niet volledig worden bewaard. Kies een andere locatie.");
  EXPECT_EQ(read_all(chosen), "de eerdere moduleback-up");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"Tessaryn-modules.tessaryn-modules"});
}

}  // namespace
}  // namespace tessaryn::platform
