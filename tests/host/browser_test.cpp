// Opening addresses: one argument, no shell, never waiting for the program, and the checked entry point.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/browser.h"
#include "common/host_sentences.h"

namespace tessaryn::common {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kSupportMail = "mailto:support@example.nl";

// A stand-in for xdg-open that writes its argument count and arguments, one a line, to a file.
void await_file(const fs::path& file) {
  for (int i = 0; i < 2000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TESSARYN_TEST_TMP");
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "browser-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    recorder_.program = (dir_ / "recorder").string();
    record_ = dir_ / "arguments";
    // Written beside the record and renamed: a record that exists is complete.
    std::ofstream(recorder_.program) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << record_.string() << ".part' && mv '"
                                     << record_.string() << ".part' '" << record_.string() << "'\n";
    chmod(recorder_.program.c_str(), 0700);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The opener does not wait for the program, so its record is awaited.
  std::string recorded() const {
    await_file(record_);
    std::ifstream in(record_);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path record_;
  BrowserProgram recorder_;
};

TEST_F(BrowserTest, TheAddressIsOneArgumentAndNeverReachesAShell) {
  const std::string address = "https://example.nl/a b;touch " + (dir_ / "owned").string() + "?q='$(id)'&x=\"1\"";
  ASSERT_TRUE(open_in_browser(address, recorder_).ok());
  EXPECT_EQ(recorded(), "1\n" + address + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "owned"));
}

TEST_F(BrowserTest, AProgramThatCannotBeStartedGivesTheSentence) {
  const fs::path not_executable = dir_ / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const BrowserProgram missing{.program = (dir_ / "no-such-program").string()};
  const BrowserProgram cannot_run{.program = not_executable.string()};
  for (const auto& program : {missing, cannot_run}) {
    auto opened = open_in_browser("https://example.nl/", program);
    ASSERT_FALSE(opened.ok()) << program.program;
    EXPECT_EQ(opened.error().message, sentences::kBrowserFailed);
  }
}

// The call may come from the window's thread: it returns once the program runs, and neither waits for the
// program to end nor for its verdict. This stand-in blocks until the test lets it go (after the call
// returned), and then reports a failure that nobody waits for any more.
TEST_F(BrowserTest, ReturnsWhileTheProgramStillRunsAndNeverWaitsForItsVerdict) {
  const fs::path gate = dir_ / "gate";
  const fs::path ended = dir_ / "ended";
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  const fs::path blocking = dir_ / "blocking";
  std::ofstream(blocking) << "#!/bin/sh\nread line < '" << gate.string() << "'\ntouch '" << ended.string()
                          << "'\nexit 1\n";
  chmod(blocking.c_str(), 0700);

  ASSERT_TRUE(open_in_browser("https://example.nl/", {.program = blocking.string()}).ok());
  EXPECT_FALSE(fs::exists(ended)) << "the call waited for the program";
  std::ofstream(gate) << "go\n";  // opens the pipe for writing: the program reads its line and ends
  await_file(ended);
  EXPECT_TRUE(fs::exists(ended));

  // A program that ends at once with a failure was started all the same: the request was handed over.
  EXPECT_TRUE(open_in_browser("https://example.nl/", {.program = "false"}).ok());
}

TEST_F(BrowserTest, AnAddressThatReadsAsAnOptionIsNotHandedOver) {
  for (const char* address : {"--help", "-", "", "https://example.nl/\n--x"}) {
    auto opened = open_in_browser(address, recorder_);
    ASSERT_FALSE(opened.ok()) << address;
    EXPECT_EQ(opened.error().message, sentences::kBrowserFailed);
  }
  EXPECT_FALSE(fs::exists(record_)) << "the program was started";  // refused before any start
}

TEST_F(BrowserTest, CheckedLinksAreHttpsAddressesOrTheSupportMail) {
  struct Case {
    const char* address;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://www.example.nl/help?onderwerp=bank#stap-2", "https://www.example.nl/help?onderwerp=bank#stap-2"},
      {"HTTPS://example.nl", "https://example.nl/"},
      {"https://example.nl:8443/a", "https://example.nl:8443/a"},
      {"mailto:support@example.nl", "mailto:support@example.nl"},
      {"http://example.nl/", nullptr},
      {"https://user@example.nl/", nullptr},
      {"https://user:secret@example.nl/", nullptr},
      {"https://:secret@example.nl/", nullptr},
      {"https://", nullptr},
      {"example.nl/pad", nullptr},
      {"mailto:someone@example.nl", nullptr},
      {"mailto:support@example.nl?subject=Hallo", nullptr},
      {"javascript:alert(1)", nullptr},
      {"file:///etc/passwd", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"https://example.nl/\tx", nullptr},
      {" https://example.nl/", nullptr},
  };
  for (const auto& c : cases) {
    const auto link = checked_link(c.address, kSupportMail);
    if (c.opened == nullptr) {
      EXPECT_FALSE(link.has_value()) << c.address << " became " << link.value_or("");
    } else {
      EXPECT_EQ(link.value_or("(refused)"), c.opened) << c.address;
    }
  }
  // Only a mailto: support link counts as the support link.
  EXPECT_FALSE(checked_link("xterm", "xterm").has_value());

  auto refused = open_checked_link("file:///etc/passwd", kSupportMail, recorder_);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, sentences::kBrowserFailed);
  EXPECT_FALSE(fs::exists(record_)) << "a refused link started the program";

  ASSERT_TRUE(open_checked_link(kSupportMail, kSupportMail, recorder_).ok());
  EXPECT_EQ(recorded(), "1\n" + std::string(kSupportMail) + "\n");
}

}  // namespace
}  // namespace tessaryn::common
