// The end-to-end build's dialogs: each one takes the next answer from $HOME/tessaryn-e2e-dialogs.json,
// a JSON array of file paths (null for a cancelled dialog; a list of paths for a pick of several files),
// and removes it from the file.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "shell/dialogs.h"

namespace tessaryn::shell {

namespace {

class ScriptedDialogs final : public DialogProvider {
 public:
  std::optional<std::filesystem::path> pick_picture() override { return next(); }
  std::optional<std::filesystem::path> save_backup(const std::string&) override { return next(); }
  std::optional<std::filesystem::path> open_backup() override { return next(); }
  std::optional<std::filesystem::path> pick_sandbox_key_file() override { return next(); }
  std::optional<std::filesystem::path> open_premium_file(const premium::FileDialogSpec&) override { return next(); }
  std::optional<std::filesystem::path> save_premium_file(const premium::FileDialogSpec&) override { return next(); }
  // A list of paths picks several files; a single path picks one.
  std::optional<std::vector<std::filesystem::path>> pick_attachments() override {
    const nlohmann::json answer = next_answer();
    if (answer.is_string()) return std::vector<std::filesystem::path>{answer.get<std::string>()};
    if (!answer.is_array() || answer.empty()) return std::nullopt;
    std::vector<std::filesystem::path> paths;
    for (const auto& item : answer) {
      if (!item.is_string()) return std::nullopt;
      paths.emplace_back(item.get<std::string>());
    }
    return paths;
  }

 private:
  static std::optional<std::filesystem::path> next() {
    const nlohmann::json first = next_answer();
    if (!first.is_string()) return std::nullopt;
    return std::filesystem::path(first.get<std::string>());
  }

  static nlohmann::json next_answer() {
    const char* home = std::getenv("HOME");
    if (!home) return nullptr;
    const std::filesystem::path script = std::filesystem::path(home) / "tessaryn-e2e-dialogs.json";
    std::ifstream in(script);
    if (!in) return nullptr;
    auto answers = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!answers.is_array() || answers.empty()) return nullptr;
    nlohmann::json first = answers.front();
    answers.erase(answers.begin());
    std::ofstream(script, std::ios::trunc) << answers.dump();
    return first;
  }
};

}  // namespace

std::unique_ptr<DialogProvider> make_dialog_provider(QWidget*, std::shared_ptr<const std::atomic<bool>>) {
  return std::make_unique<ScriptedDialogs>();
}

// The page's confirm boxes take the next answer from $HOME/tessaryn-e2e-confirms.json, a JSON array of
// booleans (none left: the box is cancelled), and append each question to tessaryn-e2e-confirms.log.
std::optional<bool> scripted_page_confirm(const std::string& message) {
  const char* home = std::getenv("HOME");
  if (!home) return false;
  const std::filesystem::path folder(home);
  std::ofstream(folder / "tessaryn-e2e-confirms.log", std::ios::app) << nlohmann::json(message).dump() << '\n';
  std::ifstream in(folder / "tessaryn-e2e-confirms.json");
  if (!in) return false;
  auto answers = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
  if (!answers.is_array() || answers.empty()) return false;
  const bool yes = answers.front().is_boolean() && answers.front().get<bool>();
  answers.erase(answers.begin());
  std::ofstream(folder / "tessaryn-e2e-confirms.json", std::ios::trunc) << answers.dump();
  return yes;
}

}  // namespace tessaryn::shell
