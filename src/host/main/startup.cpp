/*
 * Builds the app context from the built-in entries and script hashes on a thread with its own
 * large stack, reporting failure as an empty result.
 */
#include "main/startup.h"

#include <exception>

#include "platform/stack_thread.h"

namespace tessaryn::main {

std::optional<app_config::AppContext> build_configuration(std::string* failure) {
  std::optional<app_config::AppContext> ctx;
  bool started = platform::run_on_thread_with_stack(kConfigStackBytes, [&] {
    try {
      app_config::EmbeddedFiles files(app_config::built_in_entries());
      ctx = app_config::build_app_context(std::move(files), app_config::built_in_script_hashes());
    } catch (const std::exception& e) {
      // ctx is still empty when the build throws, so the caller gets nullopt.
      if (failure) *failure = e.what();
    }
  });
  if (!started && failure) *failure = "de configuratiethread kon niet worden gestart";
  if (!started) return std::nullopt;
  return ctx;
}

}  // namespace tessaryn::main
