#pragma once
// The native file dialogs the commands open, behind one provider. The program uses Qt's dialogs; the
// end-to-end build answers them from a script.
#include <memory>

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

}  // namespace tessaryn::shell
