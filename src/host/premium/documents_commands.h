#pragma once
// The premium commands that exchange files with the user's disk through a dialog.
#include "dispatch/dispatch_command.h"
#include "premium/documents.h"

namespace tessaryn::premium {

// premium_document, premium_archive, premium_report_export, premium_coach_export, premium_coach_import.
// `ctx` must outlive the dispatcher.
void register_premium_file_commands(dispatch::Dispatcher& dispatcher, PremiumFileContext& ctx);

}  // namespace tessaryn::premium
