#include "app_config/app_context.h"

namespace tessaryn::app_config {

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

SecurityPolicy configured_policy() {
  return SecurityPolicy{{
      {"default-src", "'self'"},
      {"script-src", "'self' 'unsafe-inline'"},
      {"worker-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"img-src", "'self' data: blob:"},
      {"connect-src", "ipc: http://ipc.localhost"},
      {"font-src", "'self'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"object-src", "'none'"},
  }};
}

}  // namespace

std::string SecurityPolicy::render(const std::vector<std::string>& script_hashes,
                                   const std::string& style_nonce) const {
  std::string out;
  for (const auto& d : directives) {
    std::string value = d.value;
    if (d.name == "script-src")
      for (const auto& h : script_hashes) value += " 'sha256-" + h + "'";
    if (d.name == "style-src" && !style_nonce.empty()) value += " 'nonce-" + style_nonce + "'";
    if (!out.empty()) out += "; ";
    out += d.name + " " + value;
  }
  return out;
}

std::string UpdaterConfig::feed_address(const std::string& arch) const {
  std::string address = feed_template;
  replace_all(address, "{{arch}}", arch);
  return address;
}

bool is_bank_test_identifier(const std::string& identifier) {
  return identifier == std::string(kNormalIdentifier) + ".banktest";
}

AppContext build_app_context(EmbeddedFiles files, std::vector<std::string> script_hashes) {
  AppContext ctx;
  ctx.product_name = kProductName;
  ctx.package_name = kPackageName;
  ctx.version = kVersion;
  ctx.description = kDescription;
  ctx.identifier = TESSARYN_IDENTIFIER;
  ctx.bank_test_edition = is_bank_test_identifier(ctx.identifier);
  ctx.bundle_icon = "icons/icon.ico";
  ctx.frontend_dist = "../dist";
  ctx.service_base = std::string("https://") + TESSARYN_SERVICE_HOST + "/api/tessaryn/";
  ctx.sync_host = TESSARYN_SERVICE_HOST;
  ctx.maker.web_domain = "tessaryn.nl";
  ctx.maker.website = "https://www.tessaryn.nl";
  ctx.maker.download_page = "https://www.tessaryn.nl/download";
  ctx.maker.support_email = "support@tessaryn.nl";
  ctx.maker.support_mail_link = "mailto:support@tessaryn.nl";
  // The maker, the banks whose export guides the help pages carry, the data-protection authority and the
  // video site of the maker's instruction videos.
  ctx.maker.support_hosts = {"tessaryn.nl",  "ing.nl",      "abnamro.nl",   "rabobank.nl", "knab.nl",
                             "asnbank.nl",   "snsbank.nl",  "regiobank.nl", "bunq.com",    "triodos.nl",
                             "revolut.com",  "n26.com",     "autoriteitpersoonsgegevens.nl", "youtube.com"};
  ctx.main_window = WindowConfig{"main", "index.html", std::string(kProductName) + " \u00b7 " + kVersion,
                                 1400, 900, 1000, 680};
  ctx.policy = configured_policy();
  ctx.capability = "main-window";
  ctx.updater = UpdaterConfig{std::string("https://") + TESSARYN_UPDATE_HOST + "/updates/windows-{{arch}}.json",
                              TESSARYN_UPDATE_PUBKEY, true, false, "passive"};
  ctx.files = std::move(files);
  ctx.script_hashes = std::move(script_hashes);
  return ctx;
}

std::string render_served_index(const AppContext& ctx, std::string html, const std::string& style_nonce) {
  replace_all(html, kStyleNoncePlaceholder, style_nonce);
  std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"" +
                     ctx.policy.render(ctx.script_hashes, style_nonce) + "\">";
  // Right after the character set (which must stay near the top) and ahead of every script and style.
  std::size_t at = html.find("<meta charset=\"utf-8\">");
  if (at != std::string::npos) {
    html.insert(at + 22, meta);
    return html;
  }
  at = html.find("<head>");
  if (at == std::string::npos) return meta + html;
  html.insert(at + 6, meta);
  return html;
}

}  // namespace tessaryn::app_config
