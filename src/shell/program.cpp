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
// of the services puts $HOME/tessaryn-e2e-services.json in place first:
// {"serviceBase": "https://127.0.0.1:<port>/api/tessaryn/", "bankCaFile": "<the double's authority>"}.
static void use_test_services(tessaryn::app_config::AppContext& ctx) {
  ctx.service_base = "https://127.0.0.1:9/api/tessaryn/";
  ctx.updater.feed_template = "https://127.0.0.1:9/updates/windows-{{arch}}.json";
  const char* home = std::getenv("HOME");
  if (!home) return;
  std::ifstream in(std::filesystem::path(home) / "tessaryn-e2e-services.json");
  if (!in) return;
  const auto doc = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!doc.is_object() || !doc.contains("serviceBase") || !doc["serviceBase"].is_string() || !doc.contains("bankCaFile") ||
      !doc["bankCaFile"].is_string()) {
    return;
  }
  const auto base = doc["serviceBase"].get<std::string>();
  if (!base.starts_with("https://127.0.0.1:")) return;  // loopback doubles only
  ctx.service_base = base;
  ctx.bank_service_ca_file = doc["bankCaFile"].get<std::string>();
}
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv, use_test_services); }
#else
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
#endif
