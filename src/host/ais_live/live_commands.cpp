/*
 * Connects the `ais_live` command to its body and turns the result into a success or failure
 * answer.
 */
#include "ais_live/live_commands.h"

namespace tessaryn::ais_live {

void register_ais_live_commands(dispatch::Dispatcher& d, LiveServices& s) {
  // The handler keeps a reference to `s`, not a copy.
  d.register_body("ais_live", [&s](const dispatch::CommandCall& call) {
    auto answer = ais_live(s, call.args.text("sessionToken"), call.args.json("request"));
    if (!answer) return dispatch::CommandAnswer::failure(answer.error().message);
    return dispatch::CommandAnswer::success(std::move(answer).value());
  });
}

}  // namespace tessaryn::ais_live
