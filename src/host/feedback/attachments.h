#pragma once
// The session's feedback attachments: picking them in the native dialog, removing one, and the summary
// the page sees. The bytes never leave the host except in a feedback message.
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/random.h"
#include "common/result.h"
#include "lifecycle/lifecycle_state.h"
#include "vault/desktop_state.h"

namespace tessaryn::feedback {

// The native dialog for several files, modal; the shell implements it, tests script it. Nothing when
// cancelled. Titled sentences::kDialogTitle with one filter sentences::kDialogFilterName for
// kAttachmentExtensions.
class AttachmentDialog {
 public:
  virtual ~AttachmentDialog() = default;
  virtual std::optional<std::vector<std::filesystem::path>> pick_attachments() = 0;
};

// The file as an attachment with a new id, or the first failing check's sentence. `pick_total` is the
// bytes of this pick so far; the file's are added to it.
Result<vault::FeedbackAttachment> read_attachment(const std::filesystem::path& file, std::uint64_t& pick_total,
                                                  common::RandomSource& random);

// {attachments: [{id, name, mime, size}, …]} in session order.
nlohmann::ordered_json attachments_json(const vault::Session& session);
// The list answer of the open parent session.
Result<nlohmann::ordered_json> attachments_answer(vault::DesktopState& state, std::string_view token);

// All chosen files or none are added; the dialog is open without the DesktopState lock.
Result<nlohmann::ordered_json> feedback_pick_attachments(lifecycle::LifecycleState& lifecycle,
                                                         vault::DesktopState& state, AttachmentDialog& dialog,
                                                         common::RandomSource& random, std::string_view token);
// An unknown id changes nothing.
Result<nlohmann::ordered_json> feedback_remove_attachment(vault::DesktopState& state, std::string_view token,
                                                          std::string_view id);

}  // namespace tessaryn::feedback
