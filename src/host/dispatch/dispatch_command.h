#pragma once
// Matches a command name, takes its arguments and host states, and runs its body at once (synchronous
// commands) or on the task pool (the six long-running ones).
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "common/task_pool.h"
#include "dispatch/arguments.h"
#include "dispatch/command_specs.h"
#include "dispatch/dispatcher.h"

namespace tessaryn::dispatch {

inline constexpr const char* kNotAvailableSentence = "Deze functie is in deze versie van Tessaryn nog niet beschikbaar.";

// The deepest nesting of arrays and objects an argument object may have (the object itself is level 1).
// No command needs more than a few levels; a deeper one is refused before anything else looks at it, as
// copying or writing out a much deeper value would run out of stack.
inline constexpr std::size_t kMaxArgumentDepth = 64;

std::string command_not_found(std::string_view name);
std::string state_not_managed(std::string_view key, std::string_view command);
std::string arguments_too_deep(std::string_view name);

// True when `value` nests arrays and objects deeper than `limit` levels; looks without recursion.
bool nested_deeper_than(const nlohmann::json& value, std::size_t limit);

struct CommandCall {
  const CommandSpec& spec;
  Arguments args;
};

using CommandBody = std::function<CommandAnswer(const CommandCall&)>;

class Dispatcher final : public CommandHandler {
 public:
  explicit Dispatcher(std::size_t task_workers = 4, std::size_t blocking_workers = 4);

  // Host states become available as they are created (some only by the setup step).
  void register_state(std::string_view key) { states_.insert(std::string(key)); }
  // Throws std::logic_error for a name outside the table or a body registered twice.
  void register_body(std::string_view name, CommandBody body);

  void dispatch_command(const std::string& name, const nlohmann::json& args, AnswerCallback done) override;

  // For blocking parts of long-running bodies (dialogs, the loopback listener).
  common::TaskPool& blocking_pool() { return blocking_; }

  // Ends the runtime: no command starts any more, long-running ones not yet started are dropped, and the
  // ones running (and their blocking parts) are waited for. The program calls it while every state and
  // service the commands use still exists; the destructor does it too.
  void shut_down();
  ~Dispatcher() override { shut_down(); }

 private:
  CommandAnswer run(const CommandSpec& spec, const nlohmann::json& args);
  std::set<std::string, std::less<>> states_;
  std::map<std::string, CommandBody, std::less<>> bodies_;
  common::TaskPool blocking_;
  common::TaskPool tasks_;  // declared last: joined first, while the blocking pool still runs
};

}  // namespace tessaryn::dispatch
