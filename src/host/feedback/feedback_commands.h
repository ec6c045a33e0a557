#pragma once
// The page's feedback commands: feedback_pick_attachments, feedback_remove_attachment, feedback_submit.
#include "common/random.h"
#include "dispatch/dispatch_command.h"
#include "feedback/attachments.h"
#include "feedback/feedback_submit.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::feedback {

// Every referenced object outlives the dispatcher.
struct FeedbackServices {
  vault::DesktopState& desktop;
  lifecycle::LifecycleState& lifecycle;
  AttachmentDialog& dialog;
  common::RandomSource& random;
  FeedbackService service;  // the program: DesktopState's service base address, the system's trust store
};

void register_feedback_commands(dispatch::Dispatcher& dispatcher, FeedbackServices& services);

}  // namespace tessaryn::feedback
