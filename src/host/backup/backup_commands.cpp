/*
 * Carries a ledger out to a password-sealed file and back in through a two-step restore. Export
 * completes, checks and seals the text before the save dialog opens, then writes it to the chosen
 * path. A restore starts with a pick, which stores the file's bytes under a random token; the
 * decrypt or legacy command then takes a copy by that token, checks it, uses up the selection and
 * returns the text. The parent session is checked on entry and again after slow steps such as a
 * dialog, because the desktop lock is not kept through them.
 */
#include "backup/backup_commands.h"

#include <openssl/crypto.h>

#include <system_error>

#include "backup/backup_rules.h"
#include "backup/backup_sentences.h"
#include "backup/sealed_file.h"
#include "common/base64.h"
#include "household/household.h"
#include "vault/record_store.h"
#include "vault/session_guards.h"

namespace tessaryn::backup {
namespace {

using Json = nlohmann::ordered_json;
using dispatch::CommandAnswer;
using dispatch::CommandCall;

// Counted before encoding; the base64url token handed to the page is longer.
constexpr std::size_t kSelectionTokenBytes = 32;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// Borrows the text's memory without copying it, so the text must outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A text copy that holds a password or ledger; wiped on every way out.
class WipedText {
 public:
  explicit WipedText(std::string text) : text_(std::move(text)) {}
  // Copying is disabled so that this object stays the one owner of its buffer.
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() {
    // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is about
    // to be freed.
    if (!text_.empty()) OPENSSL_cleanse(text_.data(), text_.size());
  }
  std::string_view view() const { return text_; }

 private:
  std::string text_;
};

// The ledger with the children's journals added, read under the DesktopState lock.
Result<std::string> completed_contents(vault::DesktopState& desktop, std::string_view token,
                                       std::string_view contents) {
  // The lock ends with this function. The caller gets its own string and can derive the key and
  // show the dialog without blocking others who need the desktop state.
  auto lock = vault::lock_desktop_state(desktop);
  if (!lock) return lock.error();
  vault::VaultState& vault = **lock;
  auto session = vault::require_parent_session(vault, token);
  if (!session) return session.error();
  return household::add_child_snapshots(vault, **session, contents);
}

// The dialog's path as the file to write: the extension added when there is none.
Result<std::filesystem::path> export_target(std::filesystem::path chosen) {
  // A chosen "ledger" becomes "ledger.tessaryn". "ledger.json" keeps its extension and is refused
  // below, and so is "ledger.", whose extension is a bare dot.
  if (!chosen.has_extension()) {
    chosen += ".";
    chosen += std::string(kBackupExtension);
    // The dialog confirmed replacing the name it showed, not this one.
    std::error_code ec;
    // symlink_status does not follow links, so a link with this name counts as existing even when
    // its target is gone.
    if (std::filesystem::exists(std::filesystem::symlink_status(chosen, ec))) return refusal(sentences::kAlreadyExists);
  }
  if (!has_extension(chosen, kBackupExtension)) return refusal(sentences::kWrongExtension);
  return chosen;
}

std::string picked_file_name(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  // nlohmann throws by default when it serializes a string that is not UTF-8, so such a file name
  // is swapped for the default one.
  if (name.empty() || !vault::is_valid_utf8(name)) return std::string(sentences::kDefaultFileStem);
  return name;
}

Json answer_text(const SecureBytes& text) { return Json(std::string(text.view())); }

// Of a failed result only the message goes into the answer.
CommandAnswer answer(Result<Json> result) {
  if (!result) return CommandAnswer::failure(result.error().message);
  return CommandAnswer::success(std::move(result).value());
}

}  // namespace

// Sealing comes before the dialog, so a bad password or ledger is reported before the user has
// chosen a place, and cancelling writes nothing. The guard stays in scope until the return, so the
// operation still counts as running while the dialog is open and the file is written.
Result<Json> desktop_export(BackupServices& s, std::string_view session_token, std::string_view contents,
                            std::string_view suggested_name, std::string_view backup_password) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto before = vault::check_parent_session(s.desktop, session_token); !before) return before.error();

  auto completed = completed_contents(s.desktop, session_token, contents);
  if (!completed) return completed.error();
  const WipedText ledger(std::move(completed).value());
  if (auto rule = check_backup_password(backup_password); !rule) return rule.error();
  // Checks the completed text, not the page's, because the added journals can push it past the
  // size limit.
  if (auto check = validate_ledger_document(ledger.view()); !check) return check.error();
  auto sealed = seal_file(backup_file_format(), s.derivation, s.random, bytes_of(backup_password),
                          bytes_of(ledger.view()));
  if (!sealed) return sealed.error();

  const auto chosen = s.dialogs.save_backup(default_backup_file_name(suggested_name));
  if (!chosen) return Json(nullptr);
  // The session may have been locked or changed while the dialog was open.
  if (auto after = vault::check_parent_session(s.desktop, session_token); !after) return after.error();
  auto target = export_target(*chosen);
  if (!target) return target.error();

  // An empty result means the file was written; otherwise it carries the stage that failed.
  const auto failed = platform::replace_file(*target, std::span<const std::uint8_t>(*sealed), {.steps = &s.writer});
  if (!failed) return Json(target->string());
  if (failed->stage == platform::WriteStage::create) return refusal(sentences::kCreateFailed);
  return refusal(sentences::kWriteFailed);
}

Result<Json> desktop_backup_pick(BackupServices& s, std::string_view session_token) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto before = vault::check_parent_session(s.desktop, session_token); !before) return before.error();
  // A cancelled pick leaves no selection behind.
  clear_backup_selection(s.backups);

  const auto picked = s.dialogs.open_backup();
  if (!picked) return Json(nullptr);
  if (auto after = vault::check_parent_session(s.desktop, session_token); !after) return after.error();

  const SealedFileFormat& format = backup_file_format();
  // One byte past the largest sealed file tells a file that is too large from one that fits.
  auto bytes = read_backup_file(*picked, format.max_file_size() + 1);
  if (!bytes) return bytes.error();
  bool legacy = false;
  // Content decides before the name: a file that starts with the magic is handled as sealed even
  // when it is called old.json. Without the magic it must have the .json extension, in upper or
  // lower case, to count as a legacy backup.
  if (starts_with_magic(format, bytes->span())) {
    // An unusable header is reported at the pick, before any password is involved.
    if (auto header = check_sealed_header(format, bytes->span()); !header) return header.error();
  } else {
    if (!has_extension(*picked, kLegacyExtension)) return refusal(sentences::kChooseKind);
    if (!vault::is_valid_utf8(bytes->view())) return refusal(sentences::kLegacyFileNotText);
    if (auto check = validate_ledger_document(bytes->view()); !check) return check.error();
    legacy = true;
  }

  SecureBytes random_token = s.random.bytes(kSelectionTokenBytes);
  std::string token = common::base64url_encode(random_token.span());
  std::string file_name = picked_file_name(*picked);
  {
    // The session check and the store share one lock, so a session change that needs this lock
    // cannot slip in between and leave a selection for a session that is gone. The slot's own lock
    // is taken inside, after the desktop lock; code that needs both must keep this order to avoid
    // a deadlock.
    auto lock = vault::lock_desktop_state(s.desktop);
    if (!lock) return lock.error();
    if (auto session = vault::require_parent_session(**lock, session_token); !session) return session.error();
    // The token is copied because the answer below still needs it, while the file's bytes are
    // moved into the selection.
    BackupSelection selection{token, std::string(session_token), std::move(bytes).value(),
                              s.clock() + kSelectionLifetime, legacy};
    if (auto stored = store_backup_selection(s.backups, std::move(selection)); !stored) return stored.error();
  }
  Json answer;
  answer["token"] = std::move(token);
  answer["kind"] = legacy ? "legacy" : "encrypted";
  answer["fileName"] = std::move(file_name);
  return answer;
}

// Works on a copy of the selected bytes and removes the selection only at the very end. A refusal
// by one of the checks in between therefore leaves the file selected until its deadline, and a
// successful run uses the token up.
Result<Json> desktop_backup_decrypt(BackupServices& s, std::string_view session_token, std::string_view token,
                                    std::string_view backup_password) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto before = vault::check_parent_session(s.desktop, session_token); !before) return before.error();

  auto file = take_backup_selection(s.backups, token, session_token, false, s.clock());
  if (!file) return file.error();
  const SealedFileFormat& format = backup_file_format();
  if (auto header = check_sealed_header(format, file->span()); !header) return header.error();
  if (auto rule = check_backup_password(backup_password); !rule) return rule.error();
  // A wrong password keeps the selection, so the user can try again.
  auto text = open_sealed_file(format, s.derivation, bytes_of(backup_password), file->span());
  if (!text) return text.error();
  if (!vault::is_valid_utf8(text->view())) return refusal(sentences::kBackupNotText);
  if (auto check = validate_ledger_document(text->view()); !check) return check.error();

  // Deriving the key takes time, during which the session may have been locked or replaced.
  if (auto after = vault::check_parent_session(s.desktop, session_token); !after) return after.error();
  // The clock is read afresh here. A selection that was valid when taken may since have expired or
  // been replaced by a new pick, and then the decrypted text is not handed out.
  if (auto consumed = consume_backup_selection(s.backups, token, session_token, s.clock()); !consumed)
    return consumed.error();
  return answer_text(*text);
}

Result<Json> desktop_backup_legacy(BackupServices& s, std::string_view session_token, std::string_view token,
                                   bool confirm_legacy) {
  auto guard = lifecycle::begin_operation(s.lifecycle, false);
  if (!guard) return guard.error();
  if (auto before = vault::check_parent_session(s.desktop, session_token); !before) return before.error();
  // Refused before the selection is looked up, so the same token can be sent again with the
  // confirmation.
  if (!confirm_legacy) return refusal(sentences::kConfirmLegacy);

  // The flag asks for a legacy selection: the token of a sealed file is refused here, just as the
  // decrypt command refuses that of a legacy file.
  auto text = take_backup_selection(s.backups, token, session_token, true, s.clock());
  if (!text) return text.error();
  if (!vault::is_valid_utf8(text->view())) return refusal(sentences::kLegacyNotText);
  if (auto check = validate_ledger_document(text->view()); !check) return check.error();

  if (auto after = vault::check_parent_session(s.desktop, session_token); !after) return after.error();
  if (auto consumed = consume_backup_selection(s.backups, token, session_token, s.clock()); !consumed)
    return consumed.error();
  return answer_text(*text);
}

// Takes no operation guard, unlike the other commands, and also succeeds when nothing was
// selected.
Result<Json> desktop_backup_cancel(BackupServices& s, std::string_view session_token) {
  if (auto check = vault::check_parent_session(s.desktop, session_token); !check) return check.error();
  clear_backup_selection(s.backups);
  return Json(nullptr);
}

void register_backup_commands(dispatch::Dispatcher& d, BackupServices& s) {
  d.register_body("desktop_export", [&s](const CommandCall& call) {
    // Named locals keep the text alive for the views passed on and wipe it when the body ends,
    // after the command has returned.
    const WipedText contents(call.args.text("contents"));
    const WipedText password(call.args.text("backupPassword"));
    return answer(desktop_export(s, call.args.text("sessionToken"), contents.view(), call.args.text("suggestedName"),
                                 password.view()));
  });
  d.register_body("desktop_backup_pick", [&s](const CommandCall& call) {
    return answer(desktop_backup_pick(s, call.args.text("sessionToken")));
  });
  d.register_body("desktop_backup_decrypt", [&s](const CommandCall& call) {
    const WipedText password(call.args.text("backupPassword"));
    return answer(
        desktop_backup_decrypt(s, call.args.text("sessionToken"), call.args.text("token"), password.view()));
  });
  d.register_body("desktop_backup_legacy", [&s](const CommandCall& call) {
    return answer(desktop_backup_legacy(s, call.args.text("sessionToken"), call.args.text("token"),
                                        call.args.yes_no("confirmLegacy")));
  });
  d.register_body("desktop_backup_cancel", [&s](const CommandCall& call) {
    return answer(desktop_backup_cancel(s, call.args.text("sessionToken")));
  });
}

}  // namespace tessaryn::backup
