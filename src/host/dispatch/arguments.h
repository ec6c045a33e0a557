#pragma once
// Pulls a command's arguments out of the page's JSON object by kind. A failure gives the shell's own
// English text, never a Dutch sentence: it means the page sent what no command accepts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dispatch/command_specs.h"

namespace tessaryn::dispatch {

// At most this many bytes of a value the page sent are repeated in an error text, cut at a character and
// marked with "…"; a 10 MB argument of the wrong type is not sent back whole.
inline constexpr std::size_t kMaxEchoedBytes = 64;
std::string echoed(std::string_view text);
// What the JSON reader calls a value in its type errors ("integer `5`", "string \"a\"", "map"); a text is
// cut as `echoed` cuts it.
std::string describe_value(const nlohmann::json& value);

// Checks one argument; nothing when it may be taken, else the error text.
std::optional<std::string> check_argument(const CommandSpec& spec, const ArgSpec& arg, const nlohmann::json& args);

// Checked arguments of one call, read by the command bodies.
class Arguments {
 public:
  explicit Arguments(const nlohmann::json& args) : args_(args) {}
  std::string text(const char* key) const;
  std::optional<std::string> text_or_null(const char* key) const;
  std::optional<std::uint64_t> count_or_null(const char* key) const;
  bool yes_no(const char* key) const;
  std::vector<std::string> text_list(const char* key) const;
  const nlohmann::json& json(const char* key) const;  // null when absent
  const nlohmann::json& all() const { return args_; }

 private:
  const nlohmann::json& args_;
};

}  // namespace tessaryn::dispatch
