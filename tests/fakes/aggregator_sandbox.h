#pragma once
// Starts tests/fakes/aggregator-sandbox.js for a test suite: the aggregator's sandbox API on a loopback
// port with a test CA of its own, answering from a script file the test rewrites and logging every request.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "node_server.h"

namespace tessaryn::fakes {

class FakeAggregatorSandbox {
 public:
  explicit FakeAggregatorSandbox(std::filesystem::path folder)
      : script_(folder / "aggregator-script.json"), log_(folder / "aggregator-requests.log") {
    std::filesystem::create_directories(folder);
    script({});
    server_ = std::make_unique<FakeNodeServer>(
        "aggregator-sandbox.js", std::vector<std::string>{"--script", script_.string(), "--log", log_.string()},
        "fake aggregator sandbox");
  }

  const std::string& ca_file() const { return server_->ca_file(); }
  // The API origin; paths are appended to it directly.
  std::string base() const { return "https://127.0.0.1:" + std::to_string(server_->port()); }

  // Replaces the answers ("METHOD /path" -> list) and forgets the logged requests.
  void script(const nlohmann::json& answers) {
    std::ofstream(script_, std::ios::trunc) << answers.dump();
    std::ofstream(log_, std::ios::trunc).flush();
  }
  // The requests since the last script, in order: {method, path, authorization, accept, contentType, body}.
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
