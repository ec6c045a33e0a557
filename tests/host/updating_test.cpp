// The self-update: versions, installer addresses, minisign signatures, the manifest, the progress events,
// and the two commands against a loopback update service, with a signing key made for this run.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "../fakes/https_server.h"
#include "common/base64.h"
#include "common/host_sentences.h"
#include "common/random.h"
#include "lifecycle/sentences.h"
#include "updating/installer_start.h"
#include "updating/minisign.h"
#include "updating/semver.h"
#include "updating/update_checks.h"
#include "updating/update_sentences.h"
#include "updating/update_service.h"

namespace tessaryn::updating {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kCurrent = "0.7.15";
constexpr const char* kHost = "updates.test";

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

std::string b64(std::string_view s) { return common::base64_encode(bytes_of(s)); }

std::string installer_url(const std::string& version, const std::string& host = kHost) {
  return "https://" + host + "/downloads/Tessaryn-" + version + "-windows-x64-setup.exe";
}

// ---------------------------------------------------------------------------------------------------------
// A minisign key pair made here, writing public key files and signature files as minisign does.

struct SigningOptions {
  std::string algorithm = "ED";
  std::string trusted_comment = "timestamp:1700000000\tfile:Tessaryn-setup.exe\thashed";
  std::optional<std::string> signed_comment{};  // the comment the global signature covers, when different
  std::optional<std::array<std::uint8_t, 8>> key_id{};
};

class SigningKey {
 public:
  using Options = SigningOptions;

 public:
  explicit SigningKey(std::array<std::uint8_t, 8> key_id = {1, 2, 3, 4, 5, 6, 7, 8}) : key_id_(key_id) {
    key_ = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key_ == nullptr) throw std::runtime_error("no Ed25519 key");
    std::size_t size = public_key_.size();
    EVP_PKEY_get_raw_public_key(key_, public_key_.data(), &size);
  }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  ~SigningKey() { EVP_PKEY_free(key_); }

  std::string sign_raw(std::span<const std::uint8_t> message) const {
    std::array<std::uint8_t, 64> sig{};
    std::size_t size = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig.data(), &size, message.data(), message.size());
    EVP_MD_CTX_free(ctx);
    return std::string(sig.begin(), sig.end());
  }

  std::string public_key_file() const {
    std::string blob = "Ed";
    blob.append(key_id_.begin(), key_id_.end());
    blob.append(public_key_.begin(), public_key_.end());
    return "untrusted comment: minisign public key 0807060504030201\n" + b64(blob) + "\n";
  }
  // The configuration's form: base64 of the file.
  std::string configured() const { return b64(public_key_file()); }

  std::string signature_file(std::string_view message, const Options& o) const {
    std::string signature;
    if (o.algorithm == "ED") {
      const auto digest = blake2b512(bytes_of(message));
      signature = sign_raw(*digest);
    } else {
      signature = sign_raw(bytes_of(message));
    }
    const auto id = o.key_id.value_or(key_id_);
    std::string blob = o.algorithm;
    blob.append(id.begin(), id.end());
    blob += signature;
    const std::string global = sign_raw(bytes_of(signature + o.signed_comment.value_or(o.trusted_comment)));
    return "untrusted comment: signature from minisign secret key\n" + b64(blob) + "\ntrusted comment: " +
           o.trusted_comment + "\n" + b64(global) + "\n";
  }
  std::string signature_file(std::string_view message) const { return signature_file(message, Options{}); }
  // The manifest's form: base64 of the signature file.
  std::string signature_text(std::string_view message, const Options& o = Options{}) const {
    return b64(signature_file(message, o));
  }

 private:
  EVP_PKEY* key_ = nullptr;
  std::array<std::uint8_t, 8> key_id_;
  std::array<std::uint8_t, 32> public_key_{};
};

// ---------------------------------------------------------------------------------------------------------

TEST(UpdatingVersions, ParsesStrictSemanticVersions) {
  for (const char* good : {"0.7.15", "1.0.0-beta.1", "1.0.0+build.5", "1.0.0-rc.1+sha.abc", "10.20.30", "1.0.0-0A"}) {
    EXPECT_TRUE(parse_semantic_version(good)) << good;
  }
  for (const char* bad : {"", "0.7", "0.7.15.1", "v0.7.16", "01.0.0", "1.00.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                          "1.0.0+", " 1.0.0", "1.0.0 ", "1.0.x", "1.0.0-ä", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semantic_version(bad)) << bad;
  }
}

TEST(UpdatingVersions, OrdersByPrecedence) {
  // Each is below the next (the order of the semantic-versioning rules' own example, and more).
  const std::vector<const char*> ascending = {"0.7.9",       "0.7.15",      "1.0.0-alpha", "1.0.0-alpha.1",
                                              "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11",
                                              "1.0.0-rc.1",  "1.0.0",       "1.0.1",       "1.10.0",
                                              "2.0.0"};
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    const auto a = parse_semantic_version(ascending[i]);
    const auto b = parse_semantic_version(ascending[i + 1]);
    EXPECT_TRUE(compare_versions(*a, *b) < 0) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(compare_versions(*b, *a) > 0) << ascending[i + 1] << " > " << ascending[i];
  }
  EXPECT_TRUE(compare_versions(*parse_semantic_version("1.0.0+a"), *parse_semantic_version("1.0.0+b")) == 0);
}

TEST(UpdatingVersions, OfferedVersionMustBeANewerStableRelease) {
  struct Case {
    const char* current;
    const char* offered;
    std::optional<std::string> expected;
    std::optional<std::string_view> sentence;
  };
  const std::vector<Case> cases = {
      {"0.7.15", "0.7.16", std::nullopt, std::nullopt},
      {"0.7.15", "0.8.0", "0.8.0", std::nullopt},
      {"0.7.15", "0.7.15", std::nullopt, sentences::kOnlyNewerStable},
      {"0.7.15", "0.7.14", std::nullopt, sentences::kOnlyNewerStable},
      {"0.7.15", "0.7.16-beta.1", std::nullopt, sentences::kOnlyNewerStable},
      {"0.7.15", "0.7.16-beta.1", "0.7.16-beta.1", sentences::kOnlyNewerStable},
      {"0.7.15", "0.7.17", "0.7.16", sentences::kUpdateChanged},
      {"0.7.15", "0.7.16+b1", "0.7.16", sentences::kUpdateChanged},  // the text itself must match
      {"nonsense", "0.7.16", std::nullopt, sentences::kCurrentVersionInvalid},
      {"0.7.15", "0.7", std::nullopt, sentences::kOfferedVersionInvalid},
  };
  for (const auto& c : cases) {
    const auto result = check_offered_version(c.current, c.offered, c.expected);
    if (!c.sentence) {
      EXPECT_TRUE(result.ok()) << c.offered << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result.ok()) << c.offered;
      EXPECT_EQ(result.error().message, *c.sentence) << c.offered;
    }
  }
}

TEST(UpdatingAddresses, OnlyTheTrustedDownloadAddressIsAccepted) {
  const std::string v = "0.7.16";
  const std::string path = "/downloads/Tessaryn-0.7.16-windows-x64-setup.exe";
  struct Case {
    std::string address;
    std::optional<std::string_view> sentence;
  };
  const std::vector<Case> cases = {
      {installer_url(v), std::nullopt},
      {"https://updates.test:443" + path, std::nullopt},
      {"https://UPDATES.test" + path, std::nullopt},
      {"https://other.test" + path, sentences::kAddressUntrusted},
      {"https://updates.test.evil.test" + path, sentences::kAddressUntrusted},
      {"https://updates.test:8443" + path, sentences::kAddressUntrusted},
      {"http://updates.test" + path, sentences::kAddressUntrusted},
      {"https://updates.test" + path + "?x=1", sentences::kAddressUntrusted},
      {"https://updates.test" + path + "?", sentences::kAddressUntrusted},
      {"https://updates.test" + path + "#top", sentences::kAddressUntrusted},
      {"https://user@updates.test" + path, sentences::kAddressUntrusted},
      {"https://user:secret@updates.test" + path, sentences::kAddressUntrusted},
      {"https://updates.test/downloads/Tessaryn-0.7.16-windows-x64-setup.msi", sentences::kAddressUntrusted},
      {"https://updates.test/downloads/Tessaryn-0.7.17-windows-x64-setup.exe", sentences::kAddressUntrusted},
      {"https://updates.test/downloads/other-setup.exe", sentences::kAddressUntrusted},
      {"https://updates.test/Downloads/Tessaryn-0.7.16-windows-x64-setup.exe", sentences::kAddressUntrusted},
      {"not an address", sentences::kAddressInvalid},
      {"", sentences::kAddressInvalid},
  };
  for (const auto& c : cases) {
    const auto result = check_download_url(c.address, v, kHost);
    if (!c.sentence) {
      EXPECT_TRUE(result.ok()) << c.address << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result.ok()) << c.address;
      EXPECT_EQ(result.error().message, *c.sentence) << c.address;
    }
  }
}

TEST(UpdatingAddresses, TheFeedAndHostComeFromTheConfiguration) {
  app_config::UpdaterConfig config{"https://updates.example.nl/updates/windows-{{arch}}.json", "", true, false, "passive"};
  const auto e = endpoints_from_config(config);
  EXPECT_EQ(e.feed_address, "https://updates.example.nl/updates/windows-x86_64.json");
  EXPECT_EQ(e.update_host, "updates.example.nl");
  EXPECT_EQ(e.fetch_address("https://a.test/x"), "https://a.test/x");
}

// ---------------------------------------------------------------------------------------------------------

TEST(UpdatingMinisign, AcceptsBothAlgorithmsAndRefusesEveryTamperedPart) {
  const SigningKey key;
  const SigningKey other;
  const auto public_key = parse_minisign_public_key(key.public_key_file());
  ASSERT_TRUE(public_key);
  const std::string message = "MZ the installer";

  EXPECT_TRUE(verify_minisign(*public_key, key.signature_file(message), bytes_of(message)));
  EXPECT_TRUE(verify_minisign(*public_key, key.signature_file(message, {.algorithm = "Ed"}), bytes_of(message)));

  struct Case {
    const char* name;
    std::string file;
    std::string message;
  };
  const std::string good = key.signature_file(message);
  std::string flipped_global = good;
  flipped_global[flipped_global.size() - 5] = flipped_global[flipped_global.size() - 5] == 'A' ? 'B' : 'A';
  std::string changed_comment = good;
  changed_comment.replace(changed_comment.find("timestamp:1700000000"), 20, "timestamp:1700000001");
  const std::vector<Case> cases = {
      {"other bytes", good, "MZ the installer!"},
      {"other key", other.signature_file(message), message},
      {"other key id", key.signature_file(message, {.key_id = std::array<std::uint8_t, 8>{9, 9, 9, 9, 9, 9, 9, 9}}),
       message},
      {"unknown algorithm", key.signature_file(message, {.algorithm = "Ex"}), message},
      {"comment not covered", key.signature_file(message, {.signed_comment = "something else"}), message},
      {"comment changed afterwards", changed_comment, message},
      {"global signature damaged", flipped_global, message},
      {"no trusted comment", good.substr(0, good.find("trusted comment:")), message},
      {"empty", "", message},
      {"not minisign", "hello\nworld\n", message},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(verify_minisign(*public_key, c.file, bytes_of(c.message))) << c.name;
  }
}

TEST(UpdatingMinisign, PublicKeyFiles) {
  const SigningKey key;
  EXPECT_TRUE(parse_minisign_public_key(key.public_key_file()));
  EXPECT_FALSE(parse_minisign_public_key(""));
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\n"));
  EXPECT_FALSE(parse_minisign_public_key("untrusted comment: x\nRWQ=\n"));
  // The build's own release key is a well-formed key.
  EXPECT_TRUE(Updater::create(TESSARYN_UPDATE_PUBKEY, kCurrent).ok());
  const auto broken = Updater::create("bm90IGEga2V5", kCurrent);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().message, sentences::kUpdaterNotStarted);
}

TEST(UpdatingManifest, ReadsTheOfferOrFindsNothingNewer) {
  const SigningKey key;
  auto updater = Updater::create(key.configured(), kCurrent);
  ASSERT_TRUE(updater.ok());
  const json platforms = {{"windows-x86_64", {{"signature", "c2ln"}, {"url", installer_url("0.7.16")}}}};

  auto offer = updater->read_manifest({{"version", "0.7.16"}, {"notes", "Nieuw"}, {"platforms", platforms}});
  ASSERT_TRUE(offer.ok());
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.7.16");
  EXPECT_EQ((*offer)->notes, "Nieuw");
  EXPECT_EQ((*offer)->url, installer_url("0.7.16"));
  EXPECT_EQ((*offer)->signature, "c2ln");

  for (const char* not_newer : {"0.7.15", "0.7.14", "0.7.15-rc.1"}) {
    auto none = updater->read_manifest({{"version", not_newer}, {"platforms", platforms}});
    ASSERT_TRUE(none.ok()) << not_newer;
    EXPECT_FALSE(none->has_value()) << not_newer;
  }

  const std::vector<json> invalid = {
      json::array(),
      {{"platforms", platforms}},
      {{"version", 7}, {"platforms", platforms}},
      {{"version", "v0.7.16"}, {"platforms", platforms}},
      {{"version", "0.7.16"}},
      {{"version", "0.7.16"}, {"platforms", {{"linux-x86_64", platforms["windows-x86_64"]}}}},
      {{"version", "0.7.16"}, {"platforms", {{"windows-x86_64", {{"url", installer_url("0.7.16")}}}}}},
      {{"version", "0.7.16"}, {"platforms", {{"windows-x86_64", {{"signature", "c2ln"}, {"url", 1}}}}}},
      {{"version", "0.7.16"}, {"notes", json::array()}, {"platforms", platforms}},
  };
  for (const auto& manifest : invalid) {
    auto result = updater->read_manifest(manifest);
    ASSERT_FALSE(result.ok()) << manifest.dump();
    EXPECT_EQ(result.error().message, sentences::kManifestInvalid) << manifest.dump();
  }
}

// ---------------------------------------------------------------------------------------------------------

class RecordingWindow final : public UpdateWindow {
 public:
  void send_progress(const std::string& payload) override {
    std::lock_guard lock(mutex_);
    events_.push_back(json::parse(payload));
    changed_.notify_all();
  }
  void bring_window_forward() override { ++forwarded; }
  void exit_program() override { ++exits; }

  std::vector<json> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::vector<std::string> stages() {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e["stage"]);
    return out;
  }
  bool wait_for_events(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }

  void reset() {
    std::lock_guard lock(mutex_);
    events_.clear();
    forwarded = 0;
    exits = 0;
  }

  std::atomic<int> forwarded{0};
  std::atomic<int> exits{0};

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<json> events_;
};

TEST(UpdatingProgress, PayloadFieldsAndPercentage) {
  EXPECT_EQ(progress_json(Stage::Checking, 0, std::nullopt, std::nullopt),
            R"({"stage":"checking","downloaded":0,"total":null,"percent":null,"message":null})");
  EXPECT_EQ(progress_json(Stage::Downloading, 50, 200, std::nullopt),
            R"({"stage":"downloading","downloaded":50,"total":200,"percent":25.0,"message":null})");
  EXPECT_EQ(progress_json(Stage::Downloading, 10, 0, std::nullopt),
            R"({"stage":"downloading","downloaded":10,"total":0,"percent":null,"message":null})");
  EXPECT_EQ(progress_json(Stage::Downloading, 300, 200, std::nullopt),
            R"({"stage":"downloading","downloaded":300,"total":200,"percent":100.0,"message":null})");
  EXPECT_EQ(progress_json(Stage::Error, 0, std::nullopt, "Mislukt."),
            R"({"stage":"error","downloaded":0,"total":null,"percent":null,"message":"Mislukt."})");
}

TEST(UpdatingProgress, ReceiverSendsAtMostOneEventPer100MillisecondsAndKeepsTheLimit) {
  RecordingWindow window;
  auto now = std::chrono::steady_clock::time_point{};
  InstallerReceiver receiver(window, 1000, [&] { return now; });
  ASSERT_EQ(window.events().size(), 1u);  // the first one, before any byte
  EXPECT_EQ(window.events()[0]["downloaded"], 0);

  now += 40ms;
  ASSERT_TRUE(receiver.add(std::string_view("aaaa")).ok());
  now += 59ms;
  ASSERT_TRUE(receiver.add(std::string_view("bbbb")).ok());
  EXPECT_EQ(window.events().size(), 1u);  // 99 ms: not yet
  now += 1ms;
  ASSERT_TRUE(receiver.add(std::string_view("cc")).ok());
  ASSERT_EQ(window.events().size(), 2u);
  EXPECT_EQ(window.events()[1]["downloaded"], 10);
  EXPECT_EQ(window.events()[1]["total"], 1000);
  now += 99ms;
  ASSERT_TRUE(receiver.add(std::string_view("d")).ok());
  EXPECT_EQ(window.events().size(), 2u);
  EXPECT_EQ(receiver.take(), "aaaabbbbccd");
}

TEST(UpdatingProgress, ReceiverAcceptsExactlyTheLimitAndRefusesOneByteMore) {
  RecordingWindow window;
  const auto clock = [] { return std::chrono::steady_clock::now(); };
  {
    InstallerReceiver receiver(window, std::nullopt, clock);
    ASSERT_TRUE(receiver.add(std::string(kMaxInstallerBytes - 1, 'a')).ok());
    ASSERT_TRUE(receiver.add(std::string_view("b")).ok());
    EXPECT_EQ(receiver.size(), kMaxInstallerBytes);
    const auto over = receiver.add(std::string_view("c"));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().message, sentences::kDownloadTooLarge);
    EXPECT_EQ(receiver.size(), 0u);  // nothing is kept
  }
  InstallerReceiver whole(window, std::nullopt, clock);
  const auto over = whole.add(std::string(kMaxInstallerBytes + 1, 'a'));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().message, sentences::kDownloadTooLarge);
}

// ---------------------------------------------------------------------------------------------------------
// The commands against a loopback update service. Every scenario has its own feed path and its own prefix
// under which the installer addresses of its manifest are fetched.

class RecordingStarter final : public InstallerStarter {
 public:
  Result<void> start(std::span<const std::uint8_t> installer, const std::string& version) override {
    ++calls;
    bytes.assign(installer.begin(), installer.end());
    started_version = version;
    if (fail) return user_error("starter failed");
    return {};
  }
  int calls = 0;
  bool fail = false;
  std::string bytes;
  std::string started_version;
};

const SigningKey& release_key() {
  static const SigningKey key({0xAD, 0x7E, 0x93, 0xCE, 0xE3, 0x1D, 0x79, 0x78});
  return key;
}

const std::string& installer_bytes() {
  static const std::string bytes = [] {
    std::string b = "MZ";
    for (int i = 0; i < 5000; ++i) b += static_cast<char>(i * 7);
    return b;
  }();
  return bytes;
}

json manifest(const std::string& version, const std::string& signature, const std::string& url,
              json notes = "Betere grafieken.\nSnellere import.", json date = "2025-03-01T10:00:00Z") {
  json m = {{"version", version},
            {"notes", notes},
            {"pub_date", date},
            {"platforms", {{"windows-x86_64", {{"signature", signature}, {"url", url}}}}}};
  return m;
}

json feed_route(const std::string& name, const json& body) {
  return {{"path", "/feed/" + name}, {"body", body.dump()}, {"headers", {{"Content-Type", "application/json"}}}};
}

json installer_route(const std::string& name, const std::string& version, json extra = json::object()) {
  json r = {{"path", "/" + name + "/downloads/Tessaryn-" + version + "-windows-x64-setup.exe"},
            {"bodyBase64", common::base64_encode(bytes_of(installer_bytes()))}};
  if (extra.contains("bodySize")) r.erase("bodyBase64");  // the fake prefers given bytes to a size
  r.update(extra);
  return r;
}

// Where the download of the "not-here" scenario would be recorded.
const fs::path& download_record() {
  static const fs::path file = [] {
    const char* base = std::getenv("TESSARYN_TEST_TMP");
    fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "update-download-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return fs::path(pattern) / "downloaded";
  }();
  return file;
}

class UpdatingCommandsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const SigningKey& key = release_key();
    const std::string good_sig = key.signature_text(installer_bytes());
    const std::string v = "0.7.16";
    json routes = json::array({
        {{"path", "/feed/none"}, {"status", 204}},
        {{"path", "/feed/unavailable"}, {"status", 503}, {"body", "later"}},
        {{"path", "/feed/redirect"}, {"status", 302}, {"headers", {{"Location", "/feed/good"}}}},
        {{"path", "/feed/not-json"}, {"body", "<html>"}},
        {{"path", "/feed/too-big"}, {"bodySize", kMaxFeedBytes + 1}},
        feed_route("invalid", {{"version", v}}),
        feed_route("good", manifest(v, good_sig, installer_url(v))),
        feed_route("same", manifest(kCurrent, good_sig, installer_url(kCurrent))),
        feed_route("beta", manifest("0.7.16-beta.1", good_sig, installer_url("0.7.16-beta.1"))),
        feed_route("other-host", manifest(v, good_sig, installer_url(v, "cdn.test"))),
        feed_route("port-8443", manifest(v, good_sig, "https://updates.test:8443/downloads/Tessaryn-0.7.16-windows-x64-setup.exe")),
        feed_route("no-signature", manifest(v, "", installer_url(v))),
        feed_route("long-signature", manifest(v, std::string(kMaxSignatureBytes + 1, 'A'), installer_url(v))),
        feed_route("max-signature", manifest(v, std::string(kMaxSignatureBytes, 'A'), installer_url(v))),
        feed_route("long-notes", manifest(v, good_sig, installer_url(v), std::string(9'999, 'n') + "éé",
                                          std::string(79, 'd') + "€€")),
        feed_route("plain-notes", manifest(v, good_sig, installer_url(v), nullptr, 20250301)),
        feed_route("newer", manifest("0.7.17", key.signature_text(installer_bytes()), installer_url("0.7.17"))),
        // The installations: one scenario per feed, its installer under /<name>/downloads/...
        feed_route("ok", manifest(v, good_sig, installer_url(v))),
        installer_route("ok", v),
        feed_route("plain-ed", manifest(v, key.signature_text(installer_bytes(), {.algorithm = "Ed"}), installer_url(v))),
        installer_route("plain-ed", v),
        feed_route("slow", manifest(v, good_sig, installer_url(v))),
        installer_route("slow", v, {{"bodyDelayMs", 1500}}),
        feed_route("missing", manifest(v, good_sig, installer_url(v))),
        feed_route("refused", manifest(v, good_sig, installer_url(v))),
        installer_route("refused", v, {{"status", 503}}),
        feed_route("stated-over", manifest(v, good_sig, installer_url(v))),
        installer_route("stated-over", v, {{"declaredLength", kMaxInstallerBytes + 1}, {"bodyDelayMs", 20'000}}),
        feed_route("cut", manifest(v, good_sig, installer_url(v))),
        installer_route("cut", v, {{"declaredLength", 5002}, {"closeAfterBytes", 100}}),
        feed_route("not-mz", manifest(v, key.signature_text("ZM"), installer_url(v))),
        installer_route("not-mz", v, {{"bodyBase64", b64("ZM rest")}}),
        feed_route("one-byte", manifest(v, key.signature_text("M"), installer_url(v))),
        installer_route("one-byte", v, {{"bodyBase64", b64("M")}}),
        feed_route("bad-sig", manifest(v, key.signature_text("MZ other bytes"), installer_url(v))),
        installer_route("bad-sig", v),
        feed_route("exact-max", manifest(v, good_sig, installer_url(v))),
        installer_route("exact-max", v, {{"bodySize", kMaxInstallerBytes}, {"chunked", true}, {"chunkSize", 1 << 20}}),
        feed_route("read-over", manifest(v, good_sig, installer_url(v))),
        installer_route("read-over", v, {{"bodySize", kMaxInstallerBytes + 1}, {"chunked", true}, {"chunkSize", 1 << 20}}),
        // A build that cannot start the installer: its download would be written down here.
        feed_route("not-here", manifest(v, good_sig, installer_url(v))),
        installer_route("not-here", v, {{"saveRequestTo", download_record().string()}}),
    });
    server_ = new fakes::FakeHttpsServer(routes);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    lifecycle_ = std::make_unique<lifecycle::LifecycleState>(fs::path("/nonexistent"), lifecycle::LifecyclePreferences{},
                                                             random_);
  }

  // The services for one scenario: its feed, and its installers fetched from the loopback service.
  UpdateServices services(const std::string& scenario) {
    UpdateEndpoints endpoints;
    endpoints.feed_address = server_->url("/feed/" + scenario);
    endpoints.update_host = kHost;
    endpoints.fetch_address = [scenario](const std::string& address) {
      const std::string origin = std::string("https://") + kHost;
      EXPECT_EQ(address.rfind(origin, 0), 0u) << address;
      return server_->url("/" + scenario + address.substr(origin.size()));
    };
    return UpdateServices{kCurrent, false, release_key().configured(), endpoints,
                          common::HttpSettings{.extra_ca_file = server_->ca_file()},
                          *lifecycle_, update_, starter_, window_};
  }

  json check(const std::string& scenario) {
    auto s = services(scenario);
    return json::parse(desktop_update_check(s).dump());
  }

  static json status(const char* state, std::string_view message) {
    return {{"state", state}, {"currentVersion", kCurrent}, {"message", std::string(message)}};
  }

  // An installation that failed: its sentence as answer and error event, nothing started, the flag cleared.
  void expect_install_fails(const std::string& scenario, const std::string& expected, std::string_view sentence) {
    auto s = services(scenario);
    const auto result = desktop_update_install(s, expected);
    ASSERT_FALSE(result.ok()) << scenario;
    EXPECT_EQ(result.error().message, sentence) << scenario;
    const auto events = window_.events();
    ASSERT_FALSE(events.empty()) << scenario;
    EXPECT_EQ(events.back(), json::parse(progress_json(Stage::Error, 0, std::nullopt, std::string(sentence))));
    EXPECT_EQ(starter_.calls, 0) << scenario;
    EXPECT_EQ(window_.exits, 0) << scenario;
    EXPECT_FALSE(update_.busy.load()) << scenario;
  }

  static fakes::FakeHttpsServer* server_;
  common::SystemRandom random_;
  std::unique_ptr<lifecycle::LifecycleState> lifecycle_;
  UpdateState update_;
  RecordingStarter starter_;
  RecordingWindow window_;
};

fakes::FakeHttpsServer* UpdatingCommandsTest::server_ = nullptr;

TEST_F(UpdatingCommandsTest, CheckAnswersEveryStatus) {
  struct Case {
    const char* scenario;
    json expected;
  };
  const std::vector<Case> cases = {
      {"none", status("upToDate", sentences::kUpToDate)},
      {"same", status("upToDate", sentences::kUpToDate)},
      {"unavailable", status("error", sentences::kFeedUnavailable)},
      {"redirect", status("error", sentences::kFeedUnavailable)},
      {"not-json", status("error", sentences::kFeedNotJson)},
      {"too-big", status("error", common::sentences::kResponseTooLarge)},
      {"invalid", status("error", sentences::kManifestInvalid)},
      {"beta", status("error", sentences::kOnlyNewerStable)},
      {"other-host", status("error", sentences::kAddressUntrusted)},
      {"port-8443", status("error", sentences::kAddressUntrusted)},
      {"no-signature", status("error", sentences::kNoValidSignature)},
      {"long-signature", status("error", sentences::kNoValidSignature)},
      {"unknown-route", status("error", sentences::kFeedUnavailable)},  // 404
      {"good",
       {{"state", "available"},
        {"currentVersion", kCurrent},
        {"version", "0.7.16"},
        {"notes", "Betere grafieken.\nSnellere import."},
        {"date", "2025-03-01T10:00:00Z"}}},
      {"max-signature", {{"state", "available"}}},
  };
  for (const auto& c : cases) {
    const json answer = check(c.scenario);
    if (c.expected.size() == 1) {
      EXPECT_EQ(answer["state"], c.expected["state"]) << c.scenario << ": " << answer.dump();
    } else {
      EXPECT_EQ(answer, c.expected) << c.scenario;
    }
  }
  EXPECT_TRUE(window_.events().empty());  // a check sends no progress
}

TEST_F(UpdatingCommandsTest, CheckKeepsFieldOrderAndCutsNotesAndDate) {
  auto s = services("long-notes");
  const auto answer = desktop_update_check(s);
  EXPECT_EQ(answer.begin().key(), "state");
  EXPECT_EQ(std::next(answer.begin()).key(), "currentVersion");
  EXPECT_EQ(answer["notes"].get<std::string>(), std::string(9'999, 'n') + "é");
  EXPECT_EQ(answer["date"].get<std::string>(), std::string(79, 'd') + "€");

  const json plain = check("plain-notes");
  EXPECT_TRUE(plain["notes"].is_null());
  EXPECT_TRUE(plain["date"].is_null());  // a date that is not a text
}

TEST_F(UpdatingCommandsTest, CheckWithoutAnAnswerOrInTheBankTestEditionOrDuringAnInstallation) {
  auto nowhere = services("none");
  nowhere.endpoints.feed_address = "https://127.0.0.1:1/updates/windows-x86_64.json";
  EXPECT_EQ(json::parse(desktop_update_check(nowhere).dump()), status("error", sentences::kFeedNoAnswer));

  auto untrusted = services("good");
  untrusted.http = {};  // the loopback service's authority is not trusted
  EXPECT_EQ(json::parse(desktop_update_check(untrusted).dump()), status("error", sentences::kFeedNoAnswer));

  auto banktest = services("good");
  banktest.bank_test_edition = true;
  EXPECT_EQ(json::parse(desktop_update_check(banktest).dump()), status("unavailable", sentences::kBankTestManual));
  const auto refused = desktop_update_install(banktest, "0.7.16");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, sentences::kBankTestManual);

  update_.busy = true;
  EXPECT_EQ(check("good"), status("idle", sentences::kAlreadyRunning));
}

TEST_F(UpdatingCommandsTest, InstallDownloadsVerifiesStartsAndAsksTheProgramToEnd) {
  for (const char* scenario : {"ok", "plain-ed"}) {
    SCOPED_TRACE(scenario);
    window_.reset();
    starter_ = RecordingStarter{};
    update_.busy = false;
    auto s = services(scenario);
    const auto result = desktop_update_install(s, "0.7.16");
    ASSERT_TRUE(result.ok()) << result.error().message;
    EXPECT_EQ(starter_.calls, 1);
    EXPECT_EQ(starter_.bytes, installer_bytes());
    EXPECT_EQ(starter_.started_version, "0.7.16");
    EXPECT_EQ(window_.exits, 1);
    EXPECT_EQ(window_.forwarded, 0);
    // Still set: the exit hook lets the program end, and nothing else starts meanwhile.
    EXPECT_TRUE(update_.busy.load());
    const std::uint64_t n = installer_bytes().size();
    const auto events = window_.events();
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), json::parse(progress_json(Stage::Checking, 0, std::nullopt, std::nullopt)));
    EXPECT_EQ(events[1], json::parse(progress_json(Stage::Downloading, 0, n, std::nullopt)));
    EXPECT_EQ(events[events.size() - 2], json::parse(progress_json(Stage::Downloading, n, n, std::nullopt)));
    EXPECT_EQ(events.back(), json::parse(progress_json(Stage::Installing, n, n, std::nullopt)));
  }
}

TEST_F(UpdatingCommandsTest, InstallRefusals) {
  struct Case {
    const char* scenario;
    const char* expected;
    std::string_view sentence;
  };
  const std::vector<Case> cases = {
      {"ok", "0.7.15", sentences::kOnlyNewerStable},        // the confirmed version is the running one
      {"ok", "0.7.16-beta.1", sentences::kOnlyNewerStable},
      {"newer", "0.7.16", sentences::kUpdateChanged},        // the feed moved on since the user confirmed
      {"none", "0.7.16", sentences::kNoLongerAvailable},
      {"same", "0.7.16", sentences::kNoLongerAvailable},
      {"unavailable", "0.7.16", sentences::kFeedUnavailable},
      {"other-host", "0.7.16", sentences::kAddressUntrusted},
      {"missing", "0.7.16", sentences::kDownloadUnavailable},  // 404
      {"refused", "0.7.16", sentences::kDownloadUnavailable},
      {"stated-over", "0.7.16", sentences::kDownloadTooLarge},
      {"cut", "0.7.16", sentences::kDownloadIncomplete},
      {"not-mz", "0.7.16", sentences::kNotAnInstaller},
      {"one-byte", "0.7.16", sentences::kNotAnInstaller},
      {"bad-sig", "0.7.16", sentences::kSignatureMismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scenario);
    window_.reset();
    expect_install_fails(c.scenario, c.expected, c.sentence);
    // Refusals before the download send no download progress.
    const bool before_download = c.sentence == sentences::kOnlyNewerStable || c.sentence == sentences::kUpdateChanged ||
                                 c.sentence == sentences::kNoLongerAvailable ||
                                 c.sentence == sentences::kFeedUnavailable || c.sentence == sentences::kAddressUntrusted;
    if (before_download) {
      for (const auto& stage : window_.stages()) EXPECT_NE(stage, "downloading");
    }
  }
}

// This build cannot start the Windows installer: the check says so and offers the download page, and an
// installation stops with the same sentence before a single byte is downloaded.
TEST_F(UpdatingCommandsTest, WithoutAnInstallerToStartTheCheckOffersTheDownloadPageAndNothingIsDownloaded) {
  auto s = services("not-here");
  s.download_page = "https://www.tessaryn.nl/download";
  const json offered = json::parse(desktop_update_check(s).dump());
  EXPECT_EQ(offered, json({{"state", "available"},
                           {"currentVersion", kCurrent},
                           {"version", "0.7.16"},
                           {"notes", "Betere grafieken.\nSnellere import."},
                           {"date", "2025-03-01T10:00:00Z"},
                           {"message", std::string(sentences::kInstallerNotOnThisSystem)},
                           {"downloadPage", "https://www.tessaryn.nl/download"}}));

  fs::remove(download_record());
  const auto result = desktop_update_install(s, "0.7.16");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, sentences::kInstallerNotOnThisSystem);
  EXPECT_FALSE(fs::exists(download_record())) << "the installer was downloaded";
  for (const auto& stage : window_.stages()) EXPECT_NE(stage, "downloading");
  EXPECT_EQ(window_.stages().back(), "error");
  EXPECT_EQ(starter_.calls, 0);
  EXPECT_FALSE(update_.busy.load());

  // The versions are still checked first: a changed offer is still reported as such.
  EXPECT_EQ(desktop_update_install(s, "0.7.17").error().message, sentences::kUpdateChanged);
}

TEST_F(UpdatingCommandsTest, InstallerSizeLimitWhileReading) {
  // Exactly the limit passes the size checks and stops at the next one (the bytes are no installer).
  expect_install_fails("exact-max", "0.7.16", sentences::kNotAnInstaller);
  window_.reset();
  expect_install_fails("read-over", "0.7.16", sentences::kDownloadTooLarge);
}

TEST_F(UpdatingCommandsTest, AStarterFailureBringsTheWindowForward) {
  starter_.fail = true;
  auto s = services("ok");
  const auto result = desktop_update_install(s, "0.7.16");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, sentences::kInstallerNotStarted);
  EXPECT_EQ(starter_.calls, 1);
  EXPECT_EQ(window_.forwarded, 1);
  EXPECT_EQ(window_.exits, 0);
  EXPECT_FALSE(update_.busy.load());
  EXPECT_EQ(window_.stages().back(), "error");
}

TEST_F(UpdatingCommandsTest, ASecondInstallationWhileOneRunsIsRefusedAndLeavesItAlone) {
  std::optional<Result<void>> first;
  std::thread runner([&] {
    auto s = services("slow");
    first.emplace(desktop_update_install(s, "0.7.16"));
  });
  ASSERT_TRUE(window_.wait_for_events(2, 10s));  // checking, then downloading: the body is on its way
  const std::size_t before = window_.events().size();
  auto s = services("ok");
  const auto second = desktop_update_install(s, "0.7.16");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message, sentences::kAlreadyRunning);
  EXPECT_EQ(window_.events().size(), before);  // no event of its own
  EXPECT_TRUE(update_.busy.load());
  EXPECT_EQ(check("good"), status("idle", sentences::kAlreadyRunning));
  runner.join();
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(first->ok()) << first->error().message;
  EXPECT_EQ(starter_.calls, 1);
}

TEST_F(UpdatingCommandsTest, InstallWaitsForNoCloseRequestAndHoldsTheGuard) {
  ASSERT_TRUE(lifecycle::open_close_request(*lifecycle_, "quit").ok());
  auto s = services("ok");
  const auto refused = desktop_update_install(s, "0.7.16");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message, lifecycle::sentences::kBusy);
  EXPECT_TRUE(window_.events().empty());
  EXPECT_FALSE(update_.busy.load());

  // While an installation runs, its guard keeps a close from being opened.
  lifecycle_ = std::make_unique<lifecycle::LifecycleState>(fs::path("/nonexistent"), lifecycle::LifecyclePreferences{},
                                                           random_);
  std::thread runner([&] {
    auto slow = services("slow");
    EXPECT_TRUE(desktop_update_install(slow, "0.7.16").ok());
  });
  ASSERT_TRUE(window_.wait_for_events(1, 10s));
  const auto close = lifecycle::open_close_request(*lifecycle_, "quit");
  ASSERT_FALSE(close.ok());
  EXPECT_EQ(close.error().message, lifecycle::sentences::kBusy);
  runner.join();
}

// ---------------------------------------------------------------------------------------------------------

class PassiveInstallerStarterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TESSARYN_TEST_TMP");
    const fs::path root = base && *base ? fs::path(base) : fs::temp_directory_path();
    fs::create_directories(root);
    std::string pattern = (root / "installer-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::vector<fs::path> entries(const fs::path& folder) const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path());
    return out;
  }
  std::vector<fs::path> entries() const { return entries(dir_); }

  fs::path dir_;
};

TEST_F(PassiveInstallerStarterTest, WritesAPrivateFileAndStartsItWithItsArgumentsOnly) {
  // The stand-in installer writes its arguments, one a line, into a folder of its own: it runs on its own
  // from the moment it is started, so nothing it writes may land where the test counts the starter's work.
  const fs::path records = dir_ / "records";
  const fs::path root = dir_ / "root";
  fs::create_directories(records);
  fs::create_directories(root);
  const fs::path record = records / "ran";
  const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + ".tmp' && mv '" +
                             record.string() + ".tmp' '" + record.string() + "'\n";
  PassiveInstallerStarter starter(root);
  ASSERT_TRUE(starter.start(bytes_of(script), "0.7.16").ok());

  const auto made = entries(root);
  ASSERT_EQ(made.size(), 1u);
  struct stat folder {};
  ASSERT_EQ(::stat(made[0].c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 07777, 0700u);
  const fs::path file = made[0] / "Tessaryn-0.7.16-windows-x64-setup.exe";
  struct stat installer {};
  ASSERT_EQ(::lstat(file.c_str(), &installer), 0);
  EXPECT_TRUE(S_ISREG(installer.st_mode));
  EXPECT_EQ(installer.st_mode & 07777, 0700u);

  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(10ms);
  std::ifstream in(record);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "/P\n/R\n");
}

TEST_F(PassiveInstallerStarterTest, AFileThatCannotRunIsAFailureAndLeavesNothing) {
  PassiveInstallerStarter starter(dir_);
  const auto result = starter.start(bytes_of(std::string("MZ\x90\0\x03\0", 6)), "0.7.16");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, sentences::kInstallerNotStarted);
  EXPECT_TRUE(entries().empty());

  PassiveInstallerStarter nowhere(dir_ / "missing");
  EXPECT_FALSE(nowhere.start(bytes_of("#!/bin/sh\n"), "0.7.16").ok());
  for (const char* name : {"", "../0.7.16", "0.7/16"}) {
    EXPECT_FALSE(starter.start(bytes_of("#!/bin/sh\n"), name).ok()) << name;
  }
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace tessaryn::updating
