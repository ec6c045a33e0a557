// The end-to-end build's dialogs: each one takes the next answer from $HOME/tessaryn-e2e-dialogs.json,
// a JSON array of file paths (null for a cancelled dialog), and removes it from the file.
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

 private:
  static std::optional<std::filesystem::path> next() {
    const char* home = std::getenv("HOME");
    if (!home) return std::nullopt;
    const std::filesystem::path script = std::filesystem::path(home) / "tessaryn-e2e-dialogs.json";
    std::ifstream in(script);
    if (!in) return std::nullopt;
    auto answers = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    if (!answers.is_array() || answers.empty()) return std::nullopt;
    nlohmann::json first = answers.front();
    answers.erase(answers.begin());
    std::ofstream(script, std::ios::trunc) << answers.dump();
    if (!first.is_string()) return std::nullopt;
    return std::filesystem::path(first.get<std::string>());
  }
};

}  // namespace

std::unique_ptr<DialogProvider> make_dialog_provider(QWidget*) { return std::make_unique<ScriptedDialogs>(); }

}  // namespace tessaryn::shell
