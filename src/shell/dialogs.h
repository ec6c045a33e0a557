#pragma once
// The native file dialogs the commands open, behind one provider. The program uses Qt's dialogs; the
// end-to-end build answers them from a script.
#include <memory>
#include <optional>
#include <string>

#include "ais_sandbox/sandbox_commands.h"
#include "backup/backup_commands.h"
#include "feedback/attachments.h"
#include "premium/documents_files.h"
#include "vault/account_picture.h"

class QWidget;

namespace tessaryn::shell {

class DialogProvider : public vault::PictureDialog, public backup::BackupDialogs, public feedback::AttachmentDialog,
                       public premium::PremiumDialogs, public ais_sandbox::SandboxKeyDialog {
 public:
  ~DialogProvider() override = default;
};

// Defined once per program: dialogs_native.cpp for the program, e2e_dialogs.cpp for the test build.
std::unique_ptr<DialogProvider> make_dialog_provider(QWidget* parent);

// The answer to the page's confirm box when the build gives it itself (the test build, from a script);
// nothing lets the web view show its own box. Defined beside make_dialog_provider.
std::optional<bool> scripted_page_confirm(const std::string& message);

}  // namespace tessaryn::shell
