#include "shell/application.h"

#ifdef TESSARYN_E2E
// The end-to-end program never reaches the maker's real services: their addresses point at a closed
// loopback port, so every request fails at once with its "no answer" sentence.
static void use_closed_services(tessaryn::app_config::AppContext& ctx, tessaryn::main::ProgramOptions&) {
  ctx.service_base = "https://127.0.0.1:9/api/tessaryn/";
  ctx.updater.feed_template = "https://127.0.0.1:9/updates/windows-{{arch}}.json";
}
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv, use_closed_services); }
#else
int main(int argc, char** argv) { return tessaryn::shell::run_application(argc, argv); }
#endif
