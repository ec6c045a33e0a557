/*
 * Answers desktop_bootstrap with a fixed snapshot that has no accounts, and any other name with
 * the not-found text, calling `done` once before dispatch_command returns.
 */
#include "dispatch/command_table.h"

namespace tessaryn::dispatch {

std::string command_not_found(const std::string& name) { return "Command " + name + " not found"; }

namespace {

// Until accounts exist there is nothing to list and no session.
nlohmann::ordered_json locked_snapshot() {
  // An ordered_json keeps insertion order, so the order of these assignments is the order of the
  // keys in the answer.
  nlohmann::ordered_json snapshot;
  snapshot["accounts"] = nlohmann::json::array();
  snapshot["activeAccount"] = nullptr;
  snapshot["sessionToken"] = nullptr;
  snapshot["entries"] = nlohmann::json::object();
  snapshot["dataDirectory"] = "";
  snapshot["child"] = nullptr;
  snapshot["household"] = nullptr;
  snapshot["ageProfile"] = nullptr;
  return snapshot;
}

}  // namespace

void Dispatcher::dispatch_command(const std::string& name, const nlohmann::json& /*args*/, AnswerCallback done) {
  if (name == "desktop_bootstrap") return done(CommandAnswer::success(locked_snapshot()));
  done(CommandAnswer::failure(command_not_found(name)));
}

}  // namespace tessaryn::dispatch
