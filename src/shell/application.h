#pragma once
#include <functional>

#include "app_config/app_context.h"

namespace tessaryn::shell {

// Changes the built configuration before anything uses it; only the end-to-end program has one.
using ConfigurationAdjustment = std::function<void(app_config::AppContext&)>;

// The whole start-up and the event loop; the result is the process's exit code.
int run_application(int argc, char** argv, const ConfigurationAdjustment& adjust = {});

}  // namespace tessaryn::shell
