#pragma once
// The program's configuration, fixed at build time: identity, window, policy, updater, page files.
#include <string>
#include <utility>
#include <vector>

#include "app_config/embedded_files.h"

namespace tessaryn::app_config {

inline constexpr const char* kProductName = "Tessaryn";
inline constexpr const char* kPackageName = "tessaryn";
inline constexpr const char* kVersion = "0.7.15";
inline constexpr const char* kDescription = "Tessaryn met lokale beveiligde accounts en administratie";
inline constexpr const char* kNormalIdentifier = "nl.quorvantis.tessaryn";
inline constexpr const char* kBankTestIdentifier = "nl.quorvantis.tessaryn.banktest";
// Replaced by a fresh nonce each time index.html is served.
inline constexpr const char* kStyleNoncePlaceholder = "__TESSARYN_STYLE_NONCE__";

struct WindowConfig {
  std::string label;
  std::string page;
  std::string title;
  int width;
  int height;
  int min_width;
  int min_height;
};

struct PolicyDirective {
  std::string name;
  std::string value;
};

struct SecurityPolicy {
  std::vector<PolicyDirective> directives;
  // The policy text for one served page: the directives, the inline scripts' hashes and the style nonce.
  std::string render(const std::vector<std::string>& script_hashes, const std::string& style_nonce) const;
};

struct UpdaterConfig {
  std::string feed_template;  // https://host/updates/windows-{{arch}}.json
  std::string public_key;     // base64 of a minisign public key file
  bool signed_version_required;
  bool downgrades_allowed;
  std::string windows_install_mode;
  std::string feed_address(const std::string& arch) const;
};

// The maker's own addresses, values of the build.
struct MakerConfig {
  std::string web_domain;          // the maker's web domain, e.g. tessaryn.nl
  std::string website;             // https address of the maker's site
  std::string download_page;       // the site's page with the program's installers
  std::string support_email;       // the support mail address
  std::string support_mail_link;   // "mailto:" + support_email, the one mail link the host opens
  std::vector<std::string> support_hosts;  // domains whose https pages the help pages may open
};

struct AppContext {
  std::string product_name;
  std::string package_name;
  std::string version;
  std::string description;
  std::string identifier;
  bool bank_test_edition;
  std::string bundle_icon;
  std::string frontend_dist;
  std::string service_base;  // https://host/api/tessaryn/
  // The one host the sync service may have, and a PEM file of extra authorities its certificate may come
  // from (empty: the system's trust store only).
  std::string sync_host;
  std::string sync_ca_file;
  // An authority trusted for the bank service beside the system's: empty in the program; the end-to-end
  // build names the one its loopback double presents.
  std::string bank_service_ca_file;
  MakerConfig maker;
  WindowConfig main_window;
  SecurityPolicy policy;
  std::string capability;  // the one window capability
  UpdaterConfig updater;
  EmbeddedFiles files;
  std::vector<std::string> script_hashes;
};

AppContext build_app_context(EmbeddedFiles files, std::vector<std::string> script_hashes);
bool is_bank_test_identifier(const std::string& identifier);

// index.html as served: the policy meta element placed first in the head, the nonce on the style element.
std::string render_served_index(const AppContext& ctx, std::string index_html, const std::string& style_nonce);

}  // namespace tessaryn::app_config
