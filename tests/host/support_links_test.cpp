// The help pages' links: which addresses reach the default program, in which written form, and the sentence
// of every refusal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "app_config/app_context.h"
#include "common/host_sentences.h"
#include "dispatch/dispatch_command.h"
#include "main/support_links.h"

namespace tessaryn::main {
namespace {

namespace fs = std::filesystem;

// The support link is accepted only in exactly this spelling; the table below refuses it with a
// subject or with the scheme in capitals.
constexpr const char* kMail = "mailto:support@tessaryn.nl";
constexpr std::string_view kUnavailable = sentences::kLinkUnavailable;
constexpr std::string_view kInvalid = sentences::kLinkInvalid;
constexpr std::string_view kNoDomain = common::sentences::kLinkWithoutDomain;
constexpr std::string_view kNotOfficial = sentences::kLinkNotOfficial;

// Takes the settings from the program's own configuration, so these tests fail when the built-in
// mail link or domain list changes.
SupportLinkSettings build_settings() {
  const auto ctx = app_config::build_app_context({}, {});
  return {ctx.maker.support_mail_link, ctx.maker.support_hosts};
}

// A stand-in for xdg-open that writes its arguments, one a line, to a file: a refused link leaves no file.
class SupportLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty variable counts as not set, and the system's temporary folder is used instead.
    const char* base = std::getenv("TESSARYN_TEST_TMP");
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "support-XXXXXX").string();
    // mkdtemp writes the final name into the string's own buffer, so the pattern holds the real
    // path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    recorder_.program = (dir_ / "recorder").string();
    record_ = dir_ / "arguments";
    // Written beside the record and renamed: a record that exists is complete.
    std::ofstream(recorder_.program) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record_.string() << ".part' && mv '"
                                     << record_.string() << ".part' '" << record_.string() << "'\n";
    // The stream creates the script without the execute bit, and without that bit the opener could
    // not start it.
    chmod(recorder_.program.c_str(), 0700);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // What the program received, or nothing when it never ran. The opener does not wait for the program, so
  // an accepted link's record is awaited; a refused link never starts it, so its absence is final at once.
  std::optional<std::string> opened(bool started = true) const {
    // Waits at most 2000 times 10 ms, about 20 seconds, and stops as soon as the record appears.
    // With started false the loop is skipped.
    for (int i = 0; started && i < 2000 && !fs::exists(record_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!fs::exists(record_)) return std::nullopt;
    std::ifstream in(record_);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    // The script ends every argument with a newline and only the last one is removed. Two
    // arguments would leave a newline inside the text, so an exact match also proves that the
    // program got a single argument.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  fs::path dir_;
  fs::path record_;
  common::BrowserProgram recorder_;
  SupportLinkSettings settings_ = build_settings();
};

TEST(SupportHosts, ADomainAllowsItselfAndItsSubdomainsOnly) {
  // One entry is written with a capital and one host in capitals, so the comparison must ignore
  // case on both sides.
  const std::vector<std::string> allowed = {"ing.nl", "Bunq.com"};
  struct Case {
    const char* host;
    bool allowed;
  } cases[] = {
      {"ing.nl", true},         {"www.ing.nl", true},    {"mijn.zakelijk.ing.nl", true}, {"WWW.ING.NL", true},
      {"bunq.com", true},       {"xing.nl", false},      {"ing.nl.example.com", false},  {"ing.n", false},
      {".ing.nl", false},       {"", false},             {"ing.nl.", false},             {"nl", false},
  };
  // A host must equal the domain or end in a dot plus the domain. So "xing.nl" fails although it
  // ends in "ing.nl", and ".ing.nl" fails because nothing stands before the dot.
  for (const auto& c : cases) EXPECT_EQ(matches_allowed_host(c.host, allowed), c.allowed) << c.host;
  // An empty list allows nothing, and an empty entry must not act as a match for every host.
  EXPECT_FALSE(matches_allowed_host("ing.nl", {}));
  EXPECT_FALSE(matches_allowed_host("x.nl", {""}));
}

TEST_F(SupportLinks, TheBuildAllowsFourteenDomainsAndItsOwnMailLink) {
  EXPECT_EQ(settings_.mail_link, kMail);
  // The count catches a domain that was added and the loop below one that was removed, so a change
  // to the list has to be made here too.
  EXPECT_EQ(settings_.allowed_hosts.size(), 14u);
  for (const char* host : {"tessaryn.nl", "ing.nl", "abnamro.nl", "rabobank.nl", "knab.nl", "asnbank.nl",
                           "snsbank.nl", "regiobank.nl", "bunq.com", "triodos.nl", "revolut.com", "n26.com",
                           "autoriteitpersoonsgegevens.nl", "youtube.com"}) {
    EXPECT_TRUE(matches_allowed_host(host, settings_.allowed_hosts)) << host;
  }
  // The three banks that only the page's list holds.
  for (const char* host : {"wise.com", "vanlanschotkempen.com", "handelsbanken.nl"}) {
    EXPECT_FALSE(matches_allowed_host(host, settings_.allowed_hosts)) << host;
  }
}

TEST_F(SupportLinks, EveryLinkIsOpenedAsWrittenOrRefusedWithItsSentence) {
  const std::string path = "https://www.ing.nl/";
  // The path is 19 characters long, so 2029 letters bring the address to exactly 2048, the longest
  // accepted. The row with one more letter, 2049, is refused.
  const std::string longest = path + std::string(2048 - path.size(), 'a');
  // Accepted web links are passed on in normalised form: scheme and host in lower case, port 443
  // dropped, international names in their xn-- form and "/" for an empty path, while the case of
  // the path is kept. The rows also fix an order among the refusals: the support link with a
  // trailing blank gets the sentence about the text, not the one about the missing domain.
  struct Case {
    std::string url;
    std::string opened;           // when accepted: what the program receives
    std::string_view sentence{};  // when refused
  } cases[] = {
      {"https://www.ing.nl/particulier/betalen/", "https://www.ing.nl/particulier/betalen/"},
      {"https://ing.nl", "https://ing.nl/"},
      {"https://mijn.zakelijk.knab.nl/export?stap=2#csv", "https://mijn.zakelijk.knab.nl/export?stap=2#csv"},
      {"HTTPS://WWW.Rabobank.NL/Zakelijk", "https://www.rabobank.nl/Zakelijk"},
      {"https://bücher.ing.nl/", "https://xn--bcher-kva.ing.nl/"},
      {"https://www.ing.nl:443/hulp", "https://www.ing.nl/hulp"},
      {kMail, kMail},
      {longest, longest},
      // look-alikes and other hosts
      {"https://notknab.nl/", "", kNotOfficial},
      {"https://knab.nl.example.com/", "", kNotOfficial},
      {"https://ing.nl./", "", kNotOfficial},
      {"https://wise.com/help", "", kNotOfficial},
      {"https://192.168.1.1/", "", kNotOfficial},
      {"https://[::1]/", "", kNotOfficial},
      {"https://0x7f.1/", "", kNotOfficial},
      {"https://ïng.nl/", "", kNotOfficial},
      // port, user, password, scheme
      {"https://www.ing.nl:8443/hulp", "", kNotOfficial},
      {"https://gebruiker@www.ing.nl/", "", kNotOfficial},
      {"https://:geheim@www.ing.nl/", "", kNotOfficial},
      {"https://evil.example\\@www.ing.nl/", "", kNotOfficial},
      {"http://www.ing.nl/", "", kNotOfficial},
      {"ftp://ing.nl/", "", kNotOfficial},
      {"foo://www.ing.nl/", "", kNotOfficial},
      // mail links other than the support link have no host
      {"mailto:iemand@example.nl", "", kNoDomain},
      {std::string(kMail) + "?subject=Hallo", "", kNoDomain},
      {"MAILTO:support@tessaryn.nl", "", kNoDomain},
      {"javascript:alert(1)", "", kNoDomain},
      {"file:///etc/passwd", "", kNoDomain},
      // not an address
      {"www.ing.nl/hulp", "", kInvalid},
      {"", "", kInvalid},
      {"https://", "", kInvalid},
      {"://www.ing.nl/", "", kInvalid},
      // the text itself
      {longest + "a", "", kUnavailable},
      {"https://www.ing.nl/ ", "", kUnavailable},
      {" https://www.ing.nl/", "", kUnavailable},
      {"https://www.ing.nl/\u00a0", "", kUnavailable},
      {"https://www.ing.nl/\u3000", "", kUnavailable},
      {"https://www.ing.nl/\tx", "", kUnavailable},
      {"https://www.ing.nl/\x7fx", "", kUnavailable},
      {"https://www.ing.nl/\u0085x", "", kUnavailable},
      {"https://www.ing.nl/\u009fx", "", kUnavailable},
      {std::string(kMail) + " ", "", kUnavailable},
  };
  for (const auto& c : cases) {
    // Removes the record of the previous row. Otherwise an old file could pass for this link's
    // result, or make a refused link look opened.
    fs::remove(record_);
    auto result = support_open_link(c.url, settings_, recorder_);
    // An empty sentence marks a row that must be accepted.
    if (c.sentence.empty()) {
      ASSERT_TRUE(result.ok()) << c.url << ": " << result.error().message;
      // Only the accepted branch waits for the record, since the program runs on its own after the
      // call has returned.
      EXPECT_EQ(opened().value_or("(not started)"), c.opened) << c.url;
    } else {
      ASSERT_FALSE(result.ok()) << c.url;
      EXPECT_EQ(result.error().message, c.sentence) << c.url;
      EXPECT_FALSE(opened(false).has_value()) << c.url << ": a refused link started the program";
    }
  }
}

TEST_F(SupportLinks, AProgramThatCannotBeStartedGivesTheOpenerSentence) {
  const fs::path not_executable = dir_ / "not-executable";
  // The file exists but has no execute bit, which gives a second way to fail besides a path that
  // doesn't exist.
  std::ofstream(not_executable) << "#!/bin/sh\n";
  const common::BrowserProgram missing{.program = (dir_ / "no-such-program").string()};
  const common::BrowserProgram cannot_run{.program = not_executable.string()};
  // Both broken programs are tried with a web link and with the mail link, four combinations, and
  // each must end in the same sentence.
  for (const auto& program : {missing, cannot_run}) {
    for (const char* url : {"https://www.ing.nl/", kMail}) {
      auto result = support_open_link(url, settings_, program);
      ASSERT_FALSE(result.ok()) << program.program << " " << url;
      // The opener doesn't wait for the program to finish, yet a failure to start it must still
      // reach the caller as an error.
      EXPECT_EQ(result.error().message, sentences::kOpenerFailed);
    }
  }
}

TEST_F(SupportLinks, TheCommandAnswersNullOrTheSentence) {
  dispatch::Dispatcher dispatcher(1, 1);
  register_support_commands(dispatcher, settings_, recorder_);
  // Turns the callback into a plain return value. The lambda refers to the local promise, so get()
  // must wait for the answer before this function may return.
  auto call = [&](const nlohmann::json& args) {
    std::promise<dispatch::CommandAnswer> answer;
    dispatcher.dispatch_command("support_open_link", args,
                                [&answer](dispatch::CommandAnswer a) { answer.set_value(std::move(a)); });
    return answer.get_future().get();
  };

  // The refused call comes first, so no record from an accepted link can exist when its absence is
  // checked.
  const auto refused = call({{"url", "https://www.ing.nl:8443/"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, kNotOfficial);
  EXPECT_FALSE(opened(false).has_value());

  const auto accepted = call({{"url", "https://www.abnamro.nl/nl/prive/betalen/"}});
  ASSERT_TRUE(accepted.ok) << accepted.error;
  // Success carries no data: the page receives null, and only a refusal has text.
  EXPECT_TRUE(accepted.value.is_null());
  EXPECT_EQ(opened().value_or(""), "https://www.abnamro.nl/nl/prive/betalen/");
}

}  // namespace
}  // namespace tessaryn::main
