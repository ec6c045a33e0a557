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
// of the sync service names it in $HOME/tessaryn-e2e-services.json: {"syncBase": an https address on
// 127.0.0.1 ending in /api/tessaryn/, "caFile": the PEM file of the double's test authority}.
static void use_test_services(tessaryn::app_config::AppContext& ctx) {
  ctx.service_base = "https://127.0.0.1:9/api/tessaryn/";
  ctx.sync_host = "127.0.0.1";
  ctx.updater.feed_template = "https://127.0.0.1:9/updates/windows-{{arch}}.json";
  const char* home = std::getenv("HOME");
  if (!home) return;
  std::ifstream in(std::filesystem::path(home) / "tessaryn-e2e-services.json");
  if (!in) return;
  const auto services = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!services.is_object() || !services.contains("syncBase") || !services["syncBase"].is_string() ||
      !services.contains("caFile") || !services["caFile"].is_string())
    return;
  const auto base = services["syncBase"].get<std::string>();
  if (!base.starts_with("https://127.0.0.1:")) return;
  ctx.service_base = base;
  ctx.sync_ca_file = services["caFile"].get<std::string>();
}
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv, use_test_services); }
#else
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
#endif
