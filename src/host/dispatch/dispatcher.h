#pragma once
// The page's named commands: one name, one JSON argument object, one JSON answer or one sentence.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tessaryn::dispatch {

struct CommandAnswer {
  bool ok = true;
  nlohmann::ordered_json value;  // the result when ok; records keep their declared field order
  std::string error;     // the sentence otherwise

  static CommandAnswer success(nlohmann::ordered_json v) { return {true, std::move(v), {}}; }
  static CommandAnswer failure(std::string sentence) { return {false, nullptr, std::move(sentence)}; }
};

using AnswerCallback = std::function<void(CommandAnswer)>;

class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  // Answers exactly once, on the calling thread for synchronous commands, later for long-running ones.
  virtual void dispatch_command(const std::string& name, const nlohmann::json& args, AnswerCallback done) = 0;
};

}  // namespace tessaryn::dispatch
