/*
 * Registers two commands and turns their Result into an answer: the JSON on success, the error's
 * message on failure. The bodies keep a reference to `state`, which must therefore outlive the
 * dispatcher's use of them.
 */
#include "vault/snapshot_commands.h"

#include "vault/age_update.h"
#include "vault/bootstrap_snapshot.h"

namespace tessaryn::vault {
namespace {

dispatch::CommandAnswer answer(Result<nlohmann::ordered_json> result) {
  if (!result) return dispatch::CommandAnswer::failure(result.error().message);
  return dispatch::CommandAnswer::success(std::move(result).value());
}

}  // namespace

void register_snapshot_commands(dispatch::Dispatcher& dispatcher, DesktopState& state,
                                std::function<void()> clear_session_work) {
  dispatcher.register_body("desktop_bootstrap", [&state, clear = std::move(clear_session_work)](
                                                    const dispatch::CommandCall&) {
    bool ended = false;
    auto snapshot = desktop_bootstrap_snapshot(state, &ended);
    // Runs even when `snapshot` holds an error, and before the answer is given. The default
    // `clear` is empty, and calling an empty std::function throws.
    if (ended && clear) clear();
    return answer(std::move(snapshot));
  });
  dispatcher.register_body("local_age_update", [&state](const dispatch::CommandCall& call) {
    return answer(local_age_update(state, call.args.text("sessionToken"), call.args.text("birthDate")));
  });
}

}  // namespace tessaryn::vault
