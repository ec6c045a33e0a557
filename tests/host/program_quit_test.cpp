// Quitting while long commands run: the program's own services, states and dispatcher, made and ended in
// the order the program uses, with a loopback service that takes its time over every slow answer. Ending
// must stop the running commands and wait for them before anything they use goes; under AddressSanitizer
// a command that outlived its services is a failure, and one that is not stopped keeps the test from
// ending.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "../fakes/https_server.h"
#include "account_test_support.h"
#include "ais_sandbox/sandbox_state.h"
#include "app_config/app_context.h"
#include "common/base64.h"
#include "main/program_services.h"
#include "main/setup.h"
#include "main/shared_states.h"
#include "platform/loopback.h"
#include "vault_test_support.h"

namespace tessaryn::main {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kAppId = "5f2c8a1e-3b4d-4e6f-8a9b-0c1d2e3f4a5b";
constexpr const char* kConsentSession = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
// Long enough that a test which waits for a slow answer instead of stopping it does not end.
constexpr int kSlowMs = 20 * 60 * 1000;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A request the service wrote down, once it arrived (the service saves it before it starts waiting).
json saved_request(const fs::path& file) {
  for (int i = 0; i < 3000; ++i) {
    if (fs::exists(file)) {
      const auto parsed = json::parse(read_file(file), nullptr, false);
      if (!parsed.is_discarded()) return parsed;
    }
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

std::string rsa_key_pem() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  EVP_PKEY_free(key);
  return pem;
}

std::uint16_t free_port() {
  for (std::uint16_t port = 20000 + static_cast<std::uint16_t>(::getpid() % 20000);; ++port) {
    if (std::holds_alternative<platform::LoopbackListener>(platform::LoopbackListener::bind(port))) return port;
  }
}

// One request line to the loopback listener; the whole reply.
std::string send_line(std::uint16_t port, const std::string& line) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    (void)::write(fd, line.data(), line.size());
    char buffer[512];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

class QuietWindow final : public lifecycle::WindowControl {
 public:
  bool main_window_exists() override { return true; }
  void show_main_window() override {}
  bool hide_main_window() override { return true; }
  bool minimize_main_window() override { return true; }
  bool run_script(const std::string&) override { return true; }
  void emit_event(const std::string&, const std::string&) override {}
  void exit_application() override {}
};

class QuietUpdateWindow final : public updating::UpdateWindow {
 public:
  void send_progress(const std::string&) override {}
  void bring_window_forward() override {}
  void exit_program() override {}
};

// Every dialog is cancelled, except the sandbox's key file, which is the one written for the run.
class KeyFileDialogs final : public ProgramDialogs {
 public:
  explicit KeyFileDialogs(fs::path key) : key_(std::move(key)) {}
  std::optional<fs::path> pick_picture() override { return std::nullopt; }
  std::optional<fs::path> save_backup(const std::string&) override { return std::nullopt; }
  std::optional<fs::path> open_backup() override { return std::nullopt; }
  std::optional<std::vector<fs::path>> pick_attachments() override { return std::nullopt; }
  std::optional<fs::path> open_premium_file(const premium::FileDialogSpec&) override { return std::nullopt; }
  std::optional<fs::path> save_premium_file(const premium::FileDialogSpec&) override { return std::nullopt; }
  std::optional<fs::path> pick_sandbox_key_file() override { return key_; }

 private:
  fs::path key_;
};

// The answers of the page's commands, kept until the test looks at them.
class Answers {
 public:
  dispatch::AnswerCallback slot(const std::string& name) {
    return [this, name](dispatch::CommandAnswer answer) {
      std::lock_guard lock(mutex_);
      answers_.emplace(name, std::move(answer));
      changed_.notify_all();
    };
  }
  std::optional<dispatch::CommandAnswer> wait(const std::string& name) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return answers_.contains(name); });
    auto it = answers_.find(name);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<dispatch::CommandAnswer> get(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = answers_.find(name);
    if (it == answers_.end()) return std::nullopt;
    return it->second;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, dispatch::CommandAnswer> answers_;
};

TEST(ProgramQuit, EndingDuringFeedbackTheUpdateCheckAndTheSandboxReadStopsThemBeforeTheirServicesGo) {
  testing::TempDir dir;
  const fs::path saved = dir.path() / "requests";
  fs::create_directories(saved);
  const std::uint16_t listener_port = free_port();
  const std::string redirect = "http://127.0.0.1:" + std::to_string(listener_port) + "/callback";
  fakes::FakeHttpsServer service(json::array({
      {{"path", "/api/tessaryn/feedback"}, {"delayMs", kSlowMs}, {"saveRequestTo", (saved / "feedback").string()}},
      {{"path", "/updates/windows-x86_64.json"}, {"delayMs", kSlowMs}, {"saveRequestTo", (saved / "feed").string()}},
      {{"path", "/application"},
       {"body", json({{"environment", "SANDBOX"}, {"active", true}, {"kid", kAppId}, {"redirect_urls", {redirect}}}).dump()}},
      {{"path", "/aspsps"}, {"body", json({{"aspsps", {{{"name", "Mock ASPSP"}, {"country", "NL"}}}}}).dump()}},
      {{"path", "/auth"},
       {"body", json({{"url", std::string("https://consent.test/ais/start?sessionid=") + kConsentSession}}).dump()},
       {"saveRequestTo", (saved / "auth").string()}},
      {{"path", "/sessions"}, {"delayMs", kSlowMs}, {"saveRequestTo", (saved / "sessions").string()}},
  }));
  const fs::path key_file = dir.path() / "sandbox.pem";
  std::ofstream(key_file) << rsa_key_pem();

  auto ctx = app_config::build_app_context({}, {});
  ctx.service_base = service.url("/api/tessaryn/");
  ctx.updater.feed_template = service.url("/updates/windows-{{arch}}.json");
  common::SystemRandom random;
  common::SystemClock clock;
  testing::CheapDerivation derivation;
  Answers answers;
  std::atomic<int> browser_opened{0};

  {
    // In the program's order: the shared states, the dispatcher, the states of the setup step, the services.
    SharedStates shared = create_shared_states();
    dispatch::Dispatcher dispatcher;
    for (const char* key : {"sync", "backups", "jobs", "sandbox", "operation"}) dispatcher.register_state(key);
    auto setup = setup_core(SetupInputs{ctx, dir.path() / "share", dir.path() / "config" / "user-protection.key",
                                        random, clock});
    ASSERT_EQ(setup.kind, SetupOutcome::Kind::Ready) << setup.failure;
    ProgramStates states = std::move(setup.states);
    QuietWindow window;
    QuietUpdateWindow update_window;
    KeyFileDialogs dialogs(key_file);
    ProgramOptions options;
    options.http.extra_ca_file = service.ca_file();
    options.sandbox = ais_sandbox::SandboxSettings{service.url(""), "consent.test", "enablebanking.com",
                                                   "api.enablebanking.com", {}, listener_port};
    options.sandbox_browser = [&](std::string_view) -> Result<void> {
      ++browser_opened;
      return {};
    };
    options.derivation = &derivation;
    auto services = std::make_unique<ProgramServices>(ctx, dispatcher, states, shared, window, dialogs,
                                                      update_window, clock, random, options);

    dispatcher.dispatch_command("local_account_create",
                                {{"name", "Sanne"}, {"password", "Zomer-Fiets-42"}, {"pin", "246810"},
                                 {"birthDate", "1988-04-12"}},
                                answers.slot("create"));
    const auto created = answers.get("create");
    ASSERT_TRUE(created && created->ok) << (created ? created->error : "no answer");
    const std::string token = created->value["sessionToken"].get<std::string>();

    dispatcher.dispatch_command("feedback_submit",
                                {{"sessionToken", token}, {"category", "bug"}, {"message", "Het overzicht laadt niet."},
                                 {"contactEmail", nullptr}, {"attachmentIds", json::array()}},
                                answers.slot("feedback"));
    dispatcher.dispatch_command("desktop_update_check", json::object(), answers.slot("update"));
    dispatcher.dispatch_command("ais_sandbox_begin", {{"sessionToken", token}, {"applicationId", kAppId}},
                                answers.slot("sandbox"));
    const auto begun = answers.wait("sandbox");
    ASSERT_TRUE(begun && begun->ok) << (begun ? begun->error : "no answer");
    ASSERT_EQ(begun->value, json({{"state", "waiting"}}));
    ASSERT_EQ(browser_opened.load(), 1);

    // The browser comes back with the consent; the completion then asks for the aggregator session.
    const json auth = saved_request(saved / "auth");
    ASSERT_TRUE(auth.is_object()) << "the consent request never arrived";
    const auto auth_body = common::base64_decode(auth["bodyBase64"].get<std::string>());
    ASSERT_TRUE(auth_body);
    const std::string state =
        json::parse(std::string(auth_body->begin(), auth_body->end()))["state"].get<std::string>();
    ASSERT_EQ(send_line(listener_port, "GET /callback?state=" + state + "&code=the-code HTTP/1.1\r\n").rfind("HTTP/1.1 303", 0),
              0u);

    // All three are in the middle of their slow exchange now.
    ASSERT_TRUE(saved_request(saved / "feedback").is_object()) << "feedback_submit never reached the service";
    ASSERT_TRUE(saved_request(saved / "feed").is_object()) << "desktop_update_check never reached the service";
    ASSERT_TRUE(saved_request(saved / "sessions").is_object()) << "the sandbox completion never reached the read";
    EXPECT_FALSE(answers.get("feedback").has_value());
    EXPECT_FALSE(answers.get("update").has_value());

    // "Afsluiten": the services go first, and with them every command that still runs.
    services.reset();

    // What the stopped commands answered on their way out; nothing ran after its services were gone.
    const auto feedback = answers.get("feedback");
    ASSERT_TRUE(feedback.has_value());
    EXPECT_FALSE(feedback->ok);
    const auto update = answers.get("update");
    ASSERT_TRUE(update.has_value());
    EXPECT_EQ(update->value["state"], "error");
    // The sandbox run's outcome was left in its slot or dropped; the slot itself was emptied at the end.
    auto slot = shared.sandbox->slot.lock();
    ASSERT_TRUE(slot);
    EXPECT_FALSE((**slot).has_value());
  }
}

}  // namespace
}  // namespace tessaryn::main
