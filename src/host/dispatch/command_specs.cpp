/*
 * Holds the table that decides which command names exist and what a call must bring before its
 * body may run. The dispatcher looks a name up here, picks the thread by the row's mode, and then
 * walks the row's host states and arguments in the order written. Bodies are registered elsewhere,
 * and only under a name that has a row. Changing a row therefore changes what the page may send,
 * without touching the code that does the checking.
 */
#include "dispatch/command_specs.h"

namespace tessaryn::dispatch {

namespace {

using K = ArgKind;
// Shared by the rows that take a session token, so key and kind are the same in all of them. Only
// the presence of a string is checked through it; whether the session is valid is not decided
// here.
constexpr ArgSpec tok{"sessionToken", K::Text};

// Each row reads as name, mode, arguments, host states. The order inside a row shows in the
// errors, since checking stops at the first failure: desktop_export called with an empty object
// complains about `contents`, not about `sessionToken`, which stands last there. An OrNull kind
// lets the page leave the key out, so premium_data passes with just the token, `moduleId` and
// `operation`. An empty host list, as for support_open_link, means that no state has to be
// registered first.
std::vector<CommandSpec> build() {
  return {
      {"desktop_bootstrap", Mode::Sync, {}, {"state"}},
      {"local_account_create", Mode::Sync,
       {{"name", K::Text}, {"password", K::Text}, {"pin", K::Text}, {"birthDate", K::Text}}, {"app", "state"}},
      {"local_account_unlock", Mode::Sync,
       {{"accountId", K::Text}, {"credential", K::Text}, {"method", K::Text}}, {"app", "state"}},
      {"local_account_lock", Mode::Sync, {tok}, {"app", "state", "backups", "sandbox"}},
      {"local_account_change_credentials", Mode::Sync,
       {tok, {"currentCredential", K::Text}, {"method", K::Text}, {"newPassword", K::Text}, {"newPin", K::Text}},
       {"app", "state", "backups", "sandbox"}},
      {"local_account_avatar_select", Mode::Sync, {tok}, {"app", "state"}},
      {"local_account_avatar_remove", Mode::Sync, {tok}, {"state"}},
      {"local_age_update", Mode::Sync, {tok, {"birthDate", K::Text}}, {"state"}},
      {"desktop_store", Mode::Sync, {{"payload", K::Json}}, {"app", "state"}},
      {"desktop_export", Mode::Sync,
       {{"contents", K::Text}, {"suggestedName", K::Text}, {"backupPassword", K::Text}, tok}, {"app", "state"}},
      {"desktop_backup_pick", Mode::Sync, {tok}, {"app", "state", "backups"}},
      {"desktop_backup_decrypt", Mode::Sync, {tok, {"token", K::Text}, {"backupPassword", K::Text}},
       {"app", "state", "backups"}},
      {"desktop_backup_legacy", Mode::Sync, {tok, {"token", K::Text}, {"confirmLegacy", K::YesNo}},
       {"app", "state", "backups"}},
      {"desktop_backup_cancel", Mode::Sync, {tok}, {"state", "backups"}},
      {"desktop_request_close", Mode::Sync, {{"action", K::Text}}, {"app"}},
      {"desktop_cancel_close", Mode::Sync, {{"requestId", K::Text}}, {"app"}},
      {"desktop_finish_close", Mode::Sync, {{"requestId", K::Text}}, {"app"}},
      {"desktop_lifecycle_settings", Mode::Sync, {}, {"app"}},
      {"desktop_lifecycle_update", Mode::Sync, {{"settings", K::Json}}, {"app"}},
      {"desktop_update_check", Mode::Async, {}, {"app"}},
      {"desktop_update_install", Mode::Async, {{"expectedVersion", K::Text}}, {"app"}},
      {"support_open_link", Mode::Sync, {{"url", K::Text}}, {}},
      {"feedback_pick_attachments", Mode::Sync, {tok}, {"app", "state"}},
      {"feedback_remove_attachment", Mode::Sync, {tok, {"id", K::Text}}, {"state"}},
      {"feedback_submit", Mode::Async,
       {tok, {"category", K::Text}, {"message", K::Text}, {"contactEmail", K::TextOrNull},
        {"attachmentIds", K::TextList}},
       {"state"}},
      {"ais_sandbox_begin", Mode::Async, {tok, {"applicationId", K::Text}}, {"app", "desktop", "jobs"}},
      {"ais_sandbox_status", Mode::Sync, {tok}, {"desktop", "jobs"}},
      {"ais_sandbox_reset", Mode::Sync, {tok}, {"desktop", "jobs"}},
      {"ais_live", Mode::Async, {tok, {"request", K::Json}}, {"app", "desktop", "operation"}},
      {"child_accounts_list", Mode::Sync, {tok}, {"state"}},
      {"child_account_create", Mode::Sync,
       {tok, {"memberId", K::Text}, {"password", K::Text}, {"pin", K::Text}}, {"app", "state"}},
      {"child_account_remove", Mode::Sync, {tok, {"childId", K::Text}}, {"app", "state"}},
      {"child_account_reset", Mode::Sync,
       {tok, {"childId", K::Text}, {"password", K::Text}, {"pin", K::Text}}, {"app", "state"}},
      {"child_profile", Mode::Sync, {tok}, {"state"}},
      {"child_journal_update", Mode::Sync, {tok, {"journal", K::Json}}, {"state"}},
      {"household_info", Mode::Sync, {tok}, {"state"}},
      {"household_parent_create", Mode::Sync,
       {tok, {"name", K::Text}, {"password", K::Text}, {"pin", K::Text}, {"birthDate", K::Text}}, {"app", "state"}},
      {"household_parent_revoke", Mode::Sync, {tok, {"accountId", K::Text}}, {"app", "state"}},
      {"premium_data", Mode::Sync,
       {tok, {"moduleId", K::Text}, {"operation", K::Text}, {"expected", K::CountOrNull}, {"data", K::JsonOrNull}},
       {"state"}},
      {"premium_document", Mode::Sync, {tok, {"operation", K::Text}, {"documentId", K::TextOrNull}}, {"state"}},
      {"premium_archive", Mode::Sync, {tok, {"operation", K::Text}, {"password", K::Text}}, {"state"}},
      {"premium_report_export", Mode::Sync, {tok, {"csv", K::Text}}, {"state"}},
      {"premium_coach_export", Mode::Sync, {tok, {"selection", K::Json}, {"password", K::TextOrNull}}, {"state"}},
      {"premium_coach_import", Mode::Sync, {tok, {"password", K::Text}}, {"state"}},
      {"device_sync", Mode::Async, {tok, {"input", K::Json}}, {"app", "state", "sync"}},
  };
}

}  // namespace

const std::vector<CommandSpec>& command_specs() {
  // Built on the first call and not changed afterwards; C++ makes this initialisation thread-safe.
  // Because the vector never grows again, pointers to its rows stay valid, and the dispatcher
  // relies on that when it hands a row to a task.
  static const std::vector<CommandSpec> specs = build();
  return specs;
}

// Scans the rows from the top, so with two rows of one name the later would never be found. The
// result points into the shared table and must not be freed. For an unknown name it is null, which
// callers have to test: register_body throws on it, and dispatch_command answers with the
// not-found text.
const CommandSpec* find_command(std::string_view name) {
  for (const auto& spec : command_specs())
    if (spec.name == name) return &spec;
  return nullptr;
}

}  // namespace tessaryn::dispatch
