#pragma once
// A loopback double that answers from a script file the test rewrites and logs every request, one JSON
// line each; `name` gives its node script ("<name>.js") and its files in `folder`.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "node_server.h"

namespace tessaryn::fakes {

class ScriptedService {
 public:
  ScriptedService(const std::filesystem::path& folder, const std::string& name, const std::string& what)
      : script_(folder / (name + "-script.json")), log_(folder / (name + "-requests.log")) {
    std::filesystem::create_directories(folder);
    script({});
    server_ = std::make_unique<FakeNodeServer>(
        name + ".js", std::vector<std::string>{"--script", script_.string(), "--log", log_.string()}, what);
  }

  const std::string& ca_file() const { return server_->ca_file(); }
  int port() const { return server_->port(); }
  std::string url(const std::string& path) const { return server_->url(path); }

  // Replaces the answers (and starts their counters again) and forgets the logged requests.
  void script(const nlohmann::json& answers) {
    std::ofstream(script_, std::ios::trunc) << answers.dump();
    std::ofstream(log_, std::ios::trunc).flush();
  }
  // A gate for an answer's `holdUntil`: the path of a file that does not exist yet; `release` makes it.
  std::string gate(const std::string& name) const {
    const auto file = script_.parent_path() / ("gate-" + name);
    std::filesystem::remove(file);
    return file.string();
  }
  static void release(const std::string& gate) { std::ofstream(gate).flush(); }
  // The requests since the last script, in order, as the double logged them.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  std::filesystem::path script_;
  std::filesystem::path log_;
  std::unique_ptr<FakeNodeServer> server_;
};

}  // namespace tessaryn::fakes
