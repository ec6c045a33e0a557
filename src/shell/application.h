#pragma once

namespace tessaryn::shell {

// The whole start-up and the event loop; the result is the process's exit code.
int run_application(int argc, char** argv);

}  // namespace tessaryn::shell
