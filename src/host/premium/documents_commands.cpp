/*
 * Connects command names to the premium file operations. Each handler takes its arguments by name
 * from the call, runs one operation with the shared context and turns the result into a command
 * answer.
 */
#include "premium/documents_commands.h"

#include <string>

#include "premium/coach_share.h"
#include "premium/module_backup.h"
#include "premium/report_export.h"

namespace tessaryn::premium {
namespace {

// A failure passes on just the message; a null value, as after a cancelled dialog, is still a
// success.
dispatch::CommandAnswer answer(Result<nlohmann::ordered_json> result) {
  if (!result) return dispatch::CommandAnswer::failure(result.error().message);
  return dispatch::CommandAnswer::success(std::move(result).value());
}

}  // namespace

void register_premium_file_commands(dispatch::Dispatcher& dispatcher, PremiumFileContext& ctx) {
  // The handler keeps a reference to `ctx`, not a copy. The document id may be null, because
  // listing and importing do not use one.
  dispatcher.register_body("premium_document", [&ctx](const dispatch::CommandCall& call) {
    return answer(premium_document(ctx, call.args.text("sessionToken"), call.args.text("operation"),
                                   call.args.text_or_null("documentId")));
  });
  dispatcher.register_body("premium_archive", [&ctx](const dispatch::CommandCall& call) {
    return answer(
        premium_archive(ctx, call.args.text("sessionToken"), call.args.text("operation"), call.args.text("password")));
  });
  dispatcher.register_body("premium_report_export", [&ctx](const dispatch::CommandCall& call) {
    return answer(premium_report_export(ctx, call.args.text("sessionToken"), call.args.text("csv")));
  });
  // A null password is passed on as such, since it asks for the preview instead of a file.
  dispatcher.register_body("premium_coach_export", [&ctx](const dispatch::CommandCall& call) {
    return answer(premium_coach_export(ctx, call.args.text("sessionToken"), call.args.json("selection"),
                                       call.args.text_or_null("password")));
  });
  dispatcher.register_body("premium_coach_import", [&ctx](const dispatch::CommandCall& call) {
    return answer(premium_coach_import(ctx, call.args.text("sessionToken"), call.args.text("password")));
  });
}

}  // namespace tessaryn::premium
