#pragma once
// What the close protocol needs of the window and the page; the shell implements it on the main thread.
#include <string>

namespace tessaryn::lifecycle {

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual bool main_window_exists() = 0;
  // Un-minimises, shows and focuses the main window; failures are ignored.
  virtual void show_main_window() = 0;
  virtual bool hide_main_window() = 0;
  virtual bool minimize_main_window() = 0;
  // Runs a script in the page; false when it could not be run.
  virtual bool run_script(const std::string& script) = 0;
  virtual void emit_event(const std::string& name, const std::string& json_payload) = 0;
  // Ends the event loop with exit code 0.
  virtual void exit_application() = 0;
};

}  // namespace tessaryn::lifecycle
