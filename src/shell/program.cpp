#include "shell/application.h"

#ifdef TESSARYN_E2E
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

// The end-to-end program never reaches the maker's real services: their addresses point at a closed
// loopback port, so every request fails at once with its "no answer" sentence. A test that runs a double
// of a service puts $HOME/tessaryn-e2e-services.json in place first: for the sync service
// {"syncBase": an https address on 127.0.0.1 ending in /api/tessaryn/, "caFile": the PEM file of the
// double's test authority}; for the bank service {"serviceBase": the same kind of address,
// "bankCaFile": the double's authority}. A loopback update service comes with its feed address and
// authority in $TESSARYN_E2E_UPDATE_FEED and $TESSARYN_E2E_CA_FILE.
static void use_test_services(tessaryn::app_config::AppContext& ctx, tessaryn::main::ProgramOptions& options) {
  ctx.service_base = "https://127.0.0.1:9/api/tessaryn/";
  ctx.sync_host = "127.0.0.1";
  ctx.updater.feed_template = "https://127.0.0.1:9/updates/windows-{{arch}}.json";
  if (const char* feed = std::getenv("TESSARYN_E2E_UPDATE_FEED"); feed && std::string_view(feed).starts_with("https://127.0.0.1:")) {
    ctx.updater.feed_template = feed;
  }
  if (const char* ca = std::getenv("TESSARYN_E2E_CA_FILE")) options.http.extra_ca_file = ca;
  const char* home = std::getenv("HOME");
  if (!home) return;
  std::ifstream in(std::filesystem::path(home) / "tessaryn-e2e-services.json");
  if (!in) return;
  const auto services = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!services.is_object()) return;
  const auto text = [&](const char* key) {
    return services.contains(key) && services[key].is_string() ? services[key].get<std::string>() : std::string();
  };
  // Loopback doubles only.
  if (const auto base = text("syncBase"); base.starts_with("https://127.0.0.1:") && !text("caFile").empty()) {
    ctx.service_base = base;
    ctx.sync_ca_file = text("caFile");
  }
  if (const auto base = text("serviceBase"); base.starts_with("https://127.0.0.1:") && !text("bankCaFile").empty()) {
    ctx.service_base = base;
    ctx.bank_service_ca_file = text("bankCaFile");
  }
}
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv, use_test_services); }
#else
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
#endif
