/*
 * Binds six account command names to the functions that do the work. Each handler reads its
 * arguments by name from the call, puts passwords and PINs in SecretText, hands over the shared
 * states the function needs, and turns the Result into the dispatcher's answer. The handlers keep
 * nothing between calls; what lasts lives behind the AccountServices references.
 */
#include "vault/account_commands.h"

#include "vault/account_create.h"
#include "vault/account_lock.h"
#include "vault/account_unlock.h"
#include "vault/credential_change.h"

namespace tessaryn::vault {
namespace {

using dispatch::CommandAnswer;
using dispatch::CommandCall;

// On failure just the error's message goes back, so the page gets a sentence and no partial data.
CommandAnswer answer(Result<nlohmann::ordered_json> result) {
  if (!result) return CommandAnswer::failure(result.error().message);
  return CommandAnswer::success(std::move(result).value());
}

}  // namespace

// The handlers capture s by reference, so the AccountServices object itself must outlive the
// dispatcher, not just the objects it refers to.
void register_account_commands(dispatch::Dispatcher& d, AccountServices& s) {
  d.register_body("local_account_create", [&s](const CommandCall& call) {
    const NewAccount account{call.args.text("name"), SecretText(call.args.text("password")),
                             SecretText(call.args.text("pin")), call.args.text("birthDate")};
    return answer(local_account_create(s.lifecycle, s.desktop, s.derivation, s.clock, account));
  });
  d.register_body("local_account_unlock", [&s](const CommandCall& call) {
    const SecretText credential(call.args.text("credential"));
    return answer(local_account_unlock(s.lifecycle, s.desktop, s.derivation, call.args.text("accountId"), credential,
                                       call.args.text("method")));
  });
  d.register_body("local_account_lock", [&s](const CommandCall& call) {
    // A bundle of references built for this call; local_account_lock clears the session's slots in
    // other modules through it.
    SessionWork work{s.backups, s.sandbox, s.sync};
    return answer(local_account_lock(s.lifecycle, s.desktop, work, call.args.text("sessionToken")));
  });
  d.register_body("local_account_change_credentials", [&s](const CommandCall& call) {
    SessionWork work{s.backups, s.sandbox, s.sync};
    const CredentialChange change{SecretText(call.args.text("currentCredential")), call.args.text("method"),
                                  SecretText(call.args.text("newPassword")), SecretText(call.args.text("newPin"))};
    return answer(local_account_change_credentials(s.lifecycle, s.desktop, work, s.derivation,
                                                   call.args.text("sessionToken"), change));
  });
  d.register_body("local_account_avatar_select", [&s](const CommandCall& call) {
    return answer(local_account_avatar_select(s.lifecycle, s.desktop, s.pictures, call.args.text("sessionToken")));
  });
  d.register_body("local_account_avatar_remove", [&s](const CommandCall& call) {
    return answer(local_account_avatar_remove(s.desktop, call.args.text("sessionToken")));
  });
}

}  // namespace tessaryn::vault
