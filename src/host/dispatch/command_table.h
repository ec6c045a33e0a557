#pragma once
// The dispatcher of the page's commands. Commands not yet wired answer the shell's not-found text.
#include "dispatch/dispatcher.h"

namespace tessaryn::dispatch {

std::string command_not_found(const std::string& name);

class Dispatcher final : public CommandHandler {
 public:
  void dispatch_command(const std::string& name, const nlohmann::json& args, AnswerCallback done) override;
};

}  // namespace tessaryn::dispatch
