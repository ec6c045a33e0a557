#pragma once
// The 45 commands: names, modes, JSON arguments with their kinds, and the host states they declare.
#include <span>
#include <string_view>
#include <vector>

namespace tessaryn::dispatch {

enum class ArgKind {
  Text,        // a JSON string
  TextOrNull,  // a string, null or missing
  CountOrNull, // a non-negative whole number (u64), null or missing
  YesNo,       // a JSON boolean
  TextList,    // an array of strings
  Json,        // any JSON value, required
  JsonOrNull,  // any JSON value; null or missing is no value
};

enum class Mode { Sync, Async };

struct ArgSpec {
  std::string_view key;
  ArgKind kind;
};

struct CommandSpec {
  std::string_view name;
  Mode mode;
  std::vector<ArgSpec> args;                // in the order the dispatcher takes them
  std::vector<std::string_view> host;       // host parameters: app, state, desktop, backups, jobs, sandbox, operation, sync
};

const std::vector<CommandSpec>& command_specs();
const CommandSpec* find_command(std::string_view name);  // exact, case-sensitive

}  // namespace tessaryn::dispatch
