#pragma once
// The native file dialogs the commands open, behind one provider. The program uses Qt's dialogs; the
// end-to-end build answers them from a script.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "main/program_services.h"

class QWidget;

namespace tessaryn::shell {

class DialogProvider : public main::ProgramDialogs {
 public:
  ~DialogProvider() override = default;
};

// Defined once per program: dialogs_native.cpp for the program, e2e_dialogs.cpp for the test build.
// `stopping` is set when the program ends: a dialog asked for from a worker thread after that is refused
// instead of waiting for a window thread that no longer answers.
std::unique_ptr<DialogProvider> make_dialog_provider(QWidget* parent,
                                                     std::shared_ptr<const std::atomic<bool>> stopping);

// The answer to the page's confirm box when the build gives it itself (the test build, from a script);
// nothing lets the web view show its own box. Defined beside make_dialog_provider.
std::optional<bool> scripted_page_confirm(const std::string& message);

}  // namespace tessaryn::shell
