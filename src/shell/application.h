#pragma once
#include <functional>

#include "app_config/app_context.h"
#include "main/program_services.h"

namespace tessaryn::shell {

// Changes the built configuration and the services' options before anything uses them; only the
// end-to-end program has one.
using ConfigurationAdjustment = std::function<void(app_config::AppContext&, main::ProgramOptions&)>;

// The whole start-up and the event loop; the result is the process's exit code.
int run_application(int argc, char** argv, const ConfigurationAdjustment& adjust = {});

}  // namespace tessaryn::shell
