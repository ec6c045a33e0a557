#include "shell/application.h"

#ifdef TESSARYN_E2E
#include <cstdlib>

// The end-to-end program never reaches the maker's real services: their addresses point at a closed
// loopback port, so every request fails at once with its "no answer" sentence. A test may put a loopback
// update service of its own in that place, with the authority that signed its certificate.
static void use_closed_services(tessaryn::app_config::AppContext& ctx, tessaryn::main::ProgramOptions& options) {
  ctx.service_base = "https://127.0.0.1:9/api/tessaryn/";
  ctx.updater.feed_template = "https://127.0.0.1:9/updates/windows-{{arch}}.json";
  if (const char* feed = std::getenv("TESSARYN_E2E_UPDATE_FEED")) ctx.updater.feed_template = feed;
  if (const char* ca = std::getenv("TESSARYN_E2E_CA_FILE")) options.http.extra_ca_file = ca;
}
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv, use_closed_services); }
#else
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
#endif
