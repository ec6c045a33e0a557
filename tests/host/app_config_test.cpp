/*
 * Builds the real configuration through main::build_configuration and pins its identity, window,
 * service addresses, updater rules and content security policy. Tests that need the configuration
 * call built() for a context of their own, so nothing carries over between them. The embedded
 * files are compared with the dist folder on disk, which must therefore hold the same content that
 * was embedded. The last test recomputes the script hashes from the embedded page and follows them
 * into the page as it is served.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <iterator>
#include <set>

#include "app_config/app_context.h"
#include "main/startup.h"

namespace tessaryn::app_config {
namespace {

AppContext built() {
  std::string failure;
  auto ctx = main::build_configuration(&failure);
  EXPECT_TRUE(ctx.has_value()) << failure;
  return std::move(*ctx);
}

TEST(AppConfig, IdentityWindowAndUpdater) {
  AppContext ctx = built();
  EXPECT_EQ(ctx.product_name, "Tessaryn");
  EXPECT_EQ(ctx.package_name, "tessaryn");
  EXPECT_EQ(ctx.version, "0.7.15");
  EXPECT_EQ(ctx.description, "Tessaryn met lokale beveiligde accounts en administratie");
  EXPECT_EQ(ctx.identifier, "nl.quorvantis.tessaryn");
  EXPECT_FALSE(ctx.bank_test_edition);
  EXPECT_TRUE(is_bank_test_identifier("nl.quorvantis.tessaryn.banktest"));
  // The trailing x shows that the whole identifier has to match, not just its beginning.
  EXPECT_FALSE(is_bank_test_identifier("nl.quorvantis.tessaryn.banktestx"));

  EXPECT_EQ(ctx.main_window.label, "main");
  EXPECT_EQ(ctx.main_window.page, "index.html");
  // The two escaped bytes are the UTF-8 form of the middle dot. The title repeats the version, so
  // a version change has to reach both expectations.
  EXPECT_EQ(ctx.main_window.title, "Tessaryn \xC2\xB7 0.7.15");
  EXPECT_EQ(ctx.main_window.width, 1400);
  EXPECT_EQ(ctx.main_window.height, 900);
  EXPECT_EQ(ctx.main_window.min_width, 1000);
  EXPECT_EQ(ctx.main_window.min_height, 680);

  EXPECT_TRUE(ctx.service_base.starts_with("https://"));
  EXPECT_TRUE(ctx.service_base.ends_with("/api/tessaryn/"));
  EXPECT_EQ(ctx.service_base, "https://" + ctx.sync_host + "/api/tessaryn/") << "the sync service lives on the service host";
  EXPECT_EQ(ctx.sync_ca_file, "") << "only the system's trust store";
  EXPECT_TRUE(ctx.bank_service_ca_file.empty()) << "the program trusts the system's authorities only";
  EXPECT_TRUE(ctx.updater.feed_template.starts_with("https://"));
  EXPECT_TRUE(ctx.updater.feed_address("x86_64").ends_with("/updates/windows-x86_64.json"));
  EXPECT_EQ(ctx.updater.public_key.size(), 152u);
  EXPECT_TRUE(ctx.updater.signed_version_required);
  EXPECT_FALSE(ctx.updater.downgrades_allowed);
  EXPECT_EQ(ctx.updater.windows_install_mode, "passive");
}

TEST(AppConfig, PolicyHasEveryDirectiveInOrder) {
  AppContext ctx = built();
  // With no hashes and an empty nonce, neither kind of source may appear. Comparing the whole
  // string also pins directive order and separators.
  EXPECT_EQ(ctx.policy.render({}, ""),
            "default-src 'self'; script-src 'self' 'unsafe-inline'; worker-src 'self'; "
            "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; connect-src ipc: http://ipc.localhost; "
            "font-src 'self'; base-uri 'none'; form-action 'none'; object-src 'none'");
  // Hashes follow 'unsafe-inline' in list order, and the nonce goes to style-src alone. Browsers
  // that support hashes and nonces ignore 'unsafe-inline' in a directive that carries one.
  EXPECT_EQ(ctx.policy.render({"AAA", "BBB"}, "NNN"),
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAA' 'sha256-BBB'; worker-src 'self'; "
            "style-src 'self' 'unsafe-inline' 'nonce-NNN'; img-src 'self' data: blob:; "
            "connect-src ipc: http://ipc.localhost; font-src 'self'; base-uri 'none'; form-action 'none'; "
            "object-src 'none'");
}

std::string slurp(const std::string& path) {
  // Binary mode keeps line endings as they are. A missing file reads as an empty string, which is
  // why the caller asserts that the original is not empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(EmbeddedFiles, FivePathsRoundTripByteExact) {
  AppContext ctx = built();
  const std::string dist = TESSARYN_DIST_DIR;
  const std::vector<std::string> paths = {"/index.html", "/bank-csv-worker", "/bank-excel-worker",
                                          "/vendor/xlsx.full.min", "/vendor/SheetJS-LICENSE.txt"};
  // Together with the lookups below, the equal count proves that nothing beyond these five paths
  // is embedded.
  ASSERT_EQ(ctx.files.entries().size(), paths.size());
  for (const auto& path : paths) {
    auto served = ctx.files.read(path);
    ASSERT_TRUE(served.has_value()) << path;
    std::string original = slurp(dist + path);
    ASSERT_FALSE(original.empty()) << path;
    EXPECT_EQ(served->size(), original.size()) << path;
    EXPECT_TRUE(*served == original) << path << " differs from dist";
    // Small files may gain nothing from compression, so only those above 4096 bytes must be stored
    // smaller.
    if (original.size() > 4096) {
      EXPECT_LT(ctx.files.find(path)->stored.size(), original.size()) << path << " is not compressed";
    }
  }
  // Lookup takes exact names: a shortened name, a missing leading slash and a path with dots all
  // find nothing.
  EXPECT_FALSE(ctx.files.read("/index.htm").has_value());
  EXPECT_FALSE(ctx.files.read("index.html").has_value());
  EXPECT_FALSE(ctx.files.read("/vendor/../index.html").has_value());
}

TEST(EmbeddedFiles, DamagedStreamReadsAsNothing) {
  const std::uint8_t junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EmbeddedFiles files({{"/x", junk, 100}});
  EXPECT_FALSE(files.read("/x").has_value());
}

std::string sha256_base64(const std::string& text) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Three bytes become four characters. The 32-byte digest gives ten full groups and a last one of
  // two bytes, so 44 characters ending in one '='.
  for (int i = 0; i < SHA256_DIGEST_LENGTH; i += 3) {
    unsigned v = digest[i] << 16 | (i + 1 < 32 ? digest[i + 1] << 8 : 0) | (i + 2 < 32 ? digest[i + 2] : 0);
    out += abc[(v >> 18) & 63];
    out += abc[(v >> 12) & 63];
    out += i + 1 < 32 ? abc[(v >> 6) & 63] : '=';
    out += i + 2 < 32 ? abc[v & 63] : '=';
  }
  return out;
}

std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  for (std::size_t at = html.find("<script>"); at != std::string::npos; at = html.find("<script>", at)) {
    std::size_t end = html.find("</script>", at);
    // The opening tag is 8 characters long. For "<script>a()</script>" at 0, end is 11 and the
    // piece is substr(8, 3), "a()". Whitespace stays in, because the hash covers the exact text.
    out.push_back(html.substr(at + 8, end - at - 8));
    at = end;
  }
  return out;
}

TEST(ServedIndex, CarriesThreeScriptHashesAndAFreshNonce) {
  AppContext ctx = built();
  std::string index = *ctx.files.read("/index.html");
  // Without this check, the later expectation that the placeholder is gone could pass on a page
  // that never had one.
  ASSERT_NE(index.find(kStyleNoncePlaceholder), std::string::npos);

  // The hashes baked into the program are those of the three inline scripts as they stand.
  std::vector<std::string> expected;
  for (const auto& code : inline_scripts(index)) expected.push_back(sha256_base64(code));
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(ctx.script_hashes, expected);

  std::string a = render_served_index(ctx, index, "nonceA");
  std::string b = render_served_index(ctx, index, "nonceB");
  EXPECT_EQ(a.find(kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(a.find("<style nonce=\"nonceA\">"), std::string::npos);
  EXPECT_NE(b.find("<style nonce=\"nonceB\">"), std::string::npos);
  std::size_t meta = a.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self';");
  ASSERT_NE(meta, std::string::npos);
  // A policy in a meta element governs only what comes after it, so it has to precede the first
  // script.
  EXPECT_LT(meta, a.find("<script"));
  EXPECT_LT(a.find("<meta charset=\"utf-8\">"), meta);
  for (const auto& h : expected) EXPECT_NE(a.find("'sha256-" + h + "'"), std::string::npos) << h;
  EXPECT_NE(a.find("'nonce-nonceA'"), std::string::npos);
  // Scripts are untouched by serving, so their hashes still hold.
  std::vector<std::string> after;
  for (const auto& code : inline_scripts(a)) after.push_back(sha256_base64(code));
  EXPECT_EQ(after, expected);
}

}  // namespace
}  // namespace tessaryn::app_config
