#include "dispatch/dispatch_command.h"

#include <stdexcept>

namespace tessaryn::dispatch {

std::string command_not_found(std::string_view name) { return "Command " + std::string(name) + " not found"; }

std::string state_not_managed(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) + "`";
}

Dispatcher::Dispatcher(std::size_t task_workers, std::size_t blocking_workers)
    : blocking_(blocking_workers), tasks_(task_workers) {}

void Dispatcher::register_body(std::string_view name, CommandBody body) {
  if (!find_command(name)) throw std::logic_error("unknown command " + std::string(name));
  if (!bodies_.emplace(std::string(name), std::move(body)).second)
    throw std::logic_error("command registered twice: " + std::string(name));
}

CommandAnswer Dispatcher::run(const CommandSpec& spec, const nlohmann::json& args) {
  for (auto key : spec.host)
    if (!states_.contains(key)) return CommandAnswer::failure(state_not_managed(key, spec.name));
  for (const auto& arg : spec.args)
    if (auto error = check_argument(spec, arg, args)) return CommandAnswer::failure(*error);
  auto body = bodies_.find(spec.name);
  if (body == bodies_.end()) return CommandAnswer::failure(kNotAvailableSentence);
  return body->second(CommandCall{spec, Arguments(args)});
}

void Dispatcher::dispatch_command(const std::string& name, const nlohmann::json& args, AnswerCallback done) {
  const CommandSpec* spec = find_command(name);
  if (!spec) return done(CommandAnswer::failure(command_not_found(name)));
  if (spec->mode == Mode::Sync) return done(run(*spec, args));
  tasks_.post([this, spec, args, done = std::move(done)] { done(run(*spec, args)); });
}

}  // namespace tessaryn::dispatch
