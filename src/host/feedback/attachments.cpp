/*
 * Keeps the feedback attachments in the open parent session and answers each command with the
 * current list. A pick checks the session, shows the dialog, checks again, reads the files into a
 * local list, and only then locks the state to add them. The state stays unlocked during the slow
 * steps, so the session is looked up afresh under the lock before it is changed. Limits apply at
 * three levels: per file, per pick and per session.
 */
#include "feedback/attachments.h"

#include <algorithm>

#include "common/uuid.h"
#include "feedback/attachment_rules.h"
#include "feedback/feedback_sentences.h"
#include "platform/chosen_file.h"
#include "vault/session_guards.h"

namespace tessaryn::feedback {
namespace {

using Json = nlohmann::ordered_json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

}  // namespace

Result<vault::FeedbackAttachment> read_attachment(const std::filesystem::path& file, std::uint64_t& pick_total,
                                                  common::RandomSource& random) {
  // Only a regular file, opened without blocking: a named pipe picked by mistake must not hang the dialog's
  // command. One byte past the limit tells a file that grew since it was measured.
  static constexpr platform::ChosenFileSentences kSentences{sentences::kCannotOpen, sentences::kCannotCheck,
                                                            sentences::kCannotRead, sentences::kTooLarge,
                                                            sentences::kCannotRead, sentences::kEmptyOrTooLarge};
  auto bytes = platform::read_chosen_file(file, kMaxAttachmentBytes, kSentences, platform::ChosenLink::follow);
  if (!bytes) return bytes.error();
  // An empty file is refused here, before it reaches the type check.
  if (bytes->empty()) return refusal(sentences::kEmptyOrTooLarge);
  // Added before the type check, so a file of the wrong type has already been counted; the pick
  // ends at that error anyway.
  pick_total += bytes->size();
  // Tested after each file, so a pick stops early: with three files of 25 MiB the third brings the
  // total to 75 MiB and is refused.
  if (pick_total > kMaxTotalBytes) return refusal(sentences::kPickTooLarge);

  const auto mime = sniff_media_type(*bytes);
  if (!mime) return refusal(sentences::kWrongType);

  vault::FeedbackAttachment attachment;
  attachment.id = common::new_uuid_v4(random);
  attachment.name = clean_attachment_name(file.filename().native());
  attachment.mime = std::string(*mime);
  // Must come before the next line, which moves the bytes away.
  attachment.size = bytes->size();
  attachment.bytes = std::move(bytes).value();
  return attachment;
}

Json attachments_json(const vault::Session& session) {
  Json list = Json::array();
  for (const auto& a : session.feedback_attachments) {
    Json item;
    // The first key turns the null value into an object; the keys then keep this order. The bytes
    // are deliberately not listed.
    item["id"] = a.id;
    item["name"] = a.name;
    item["mime"] = a.mime;
    item["size"] = a.size;
    list.push_back(std::move(item));
  }
  Json answer;
  answer["attachments"] = std::move(list);
  return answer;
}

Result<Json> attachments_answer(vault::DesktopState& state, std::string_view token) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  // The session is used through the locked state, so the lock must be held until the JSON is
  // built.
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  return attachments_json(**session);
}

Result<Json> feedback_pick_attachments(lifecycle::LifecycleState& lifecycle, vault::DesktopState& state,
                                       AttachmentDialog& dialog, common::RandomSource& random,
                                       std::string_view token) {
  // The guard lives until the function returns, so the operation spans the dialog as well as the
  // reading.
  auto guard = lifecycle::begin_operation(lifecycle, false);
  if (!guard) return guard.error();
  // Checked first so that no dialog opens without a valid parent session.
  if (auto before = vault::check_parent_session(state, token); !before) return before.error();

  const auto chosen = dialog.pick_attachments();
  // Cancelling is not an error: the page gets the unchanged list.
  if (!chosen) return attachments_answer(state, token);
  // The session may have been locked or changed while the dialog was open.
  if (auto after = vault::check_parent_session(state, token); !after) return after.error();
  // Refused by count alone, before any file is read.
  if (chosen->size() > kMaxAttachments) return refusal(sentences::kTooManyChosen);

  // Files gather here first; if one fails, the list is discarded and the session stays as it was.
  std::vector<vault::FeedbackAttachment> picked;
  std::uint64_t pick_total = 0;
  for (const auto& file : *chosen) {
    auto attachment = read_attachment(file, pick_total, random);
    if (!attachment) return attachment.error();
    picked.push_back(std::move(attachment).value());
  }

  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  // Looked up again because the session may have ended while the files were being read; the
  // earlier checks do not cover that time.
  auto session = vault::parent_session_mut(**lock, token);
  if (!session) return session.error();
  auto& list = (*session)->feedback_attachments;
  // The per-pick total ignores what the session already holds, so both are summed here. Two held
  // files plus two picked ones make four, above the limit of three.
  std::uint64_t total = 0;
  for (const auto& a : list) total += a.size;
  for (const auto& a : picked) total += a.size;
  if (list.size() + picked.size() > kMaxAttachments || total > kMaxTotalBytes) return refusal(sentences::kSessionFull);
  // Reached only when the whole pick fits, so either all files are added or none.
  for (auto& a : picked) list.push_back(std::move(a));
  return attachments_json(**session);
}

Result<Json> feedback_remove_attachment(vault::DesktopState& state, std::string_view token, std::string_view id) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::parent_session_mut(**lock, token);
  if (!session) return session.error();
  // Removing the same id twice is harmless: the second call erases nothing and answers the same
  // list.
  std::erase_if((*session)->feedback_attachments, [id](const vault::FeedbackAttachment& a) { return a.id == id; });
  return attachments_json(**session);
}

}  // namespace tessaryn::feedback
