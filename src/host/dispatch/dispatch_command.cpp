/*
 * Takes a call through depth check, name lookup, host states, arguments and body, and turns the
 * first failure into the answer. Synchronous commands answer before dispatch_command returns; the
 * others answer from a thread of the task pool. States and bodies are kept in plain containers
 * without a lock, so registration must not run alongside commands that read them.
 */
#include "dispatch/dispatch_command.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace tessaryn::dispatch {

std::string command_not_found(std::string_view name) { return "Command " + echoed(name) + " not found"; }

std::string state_not_managed(std::string_view key, std::string_view command) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) + "`";
}

std::string arguments_too_deep(std::string_view name) {
  return "invalid args for command `" + echoed(name) + "`: nested deeper than " + std::to_string(kMaxArgumentDepth) +
         " levels";
}

bool nested_deeper_than(const nlohmann::json& value, std::size_t limit) {
  // The outermost value is level 1. With a limit of 2, [[1]] passes, while [[[]]] reaches level 3
  // and is too deep.
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    if (!node->is_structured()) continue;
    if (depth > limit) return true;
    for (const auto& child : *node) {
      if (child.is_structured()) pending.emplace_back(&child, depth + 1);
    }
  }
  return false;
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
  // Looked up last, so a command without a body still reports a missing state or a wrong argument
  // first.
  if (body == bodies_.end()) return CommandAnswer::failure(kNotAvailableSentence);
  return body->second(CommandCall{spec, Arguments(args)});
}

void Dispatcher::dispatch_command(const std::string& name, const nlohmann::json& args, AnswerCallback done) {
  // First of all: a value nested this deep is neither copied nor looked into.
  if (nested_deeper_than(args, kMaxArgumentDepth)) return done(CommandAnswer::failure(arguments_too_deep(name)));
  const CommandSpec* spec = find_command(name);
  if (!spec) return done(CommandAnswer::failure(command_not_found(name)));
  if (spec->mode == Mode::Sync) return done(run(*spec, args));
  // The task gets its own copy of the arguments, as the caller's reference may be gone when it
  // runs. `spec` points into the static table and needs no copy.
  tasks_.post([this, spec, args, done = std::move(done)] { done(run(*spec, args)); });
}

void Dispatcher::shut_down() {
  // The long-running commands first: one of them may still wait for its blocking part, which runs on.
  tasks_.shut_down();
  blocking_.shut_down();
}

}  // namespace tessaryn::dispatch
