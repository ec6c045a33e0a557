/*
 * Connects the page's feedback commands to the code that carries them out: each body reads its
 * arguments from the call by name, runs the matching function and turns the Result into a success
 * or failure answer.
 */
#include "feedback/feedback_commands.h"

namespace tessaryn::feedback {
namespace {

using dispatch::CommandAnswer;
using dispatch::CommandCall;

CommandAnswer answer(Result<nlohmann::ordered_json> result) {
  if (!result) return CommandAnswer::failure(result.error().message);
  return CommandAnswer::success(std::move(result).value());
}

}  // namespace

void register_feedback_commands(dispatch::Dispatcher& d, FeedbackServices& s) {
  // The bodies keep a reference to s and run after this function has returned, so s itself must
  // live as long as the dispatcher.
  d.register_body("feedback_pick_attachments", [&s](const CommandCall& call) {
    return answer(feedback_pick_attachments(s.lifecycle, s.desktop, s.dialog, s.random, call.args.text("sessionToken")));
  });
  d.register_body("feedback_remove_attachment", [&s](const CommandCall& call) {
    return answer(feedback_remove_attachment(s.desktop, call.args.text("sessionToken"), call.args.text("id")));
  });
  // Runs on a worker of the task pool.
  d.register_body("feedback_submit", [&s](const CommandCall& call) {
    const FeedbackMessage message{call.args.text("category"), call.args.text("message"),
                                  call.args.text_or_null("contactEmail"), call.args.text_list("attachmentIds")};
    return answer(feedback_submit(s.desktop, s.service, call.args.text("sessionToken"), message));
  });
}

}  // namespace tessaryn::feedback
