#pragma once
// Starts tests/fakes/aggregator-sandbox.js for a test suite: the aggregator's sandbox API on a loopback
// port with a test CA of its own. Its script maps "METHOD /path" to answers; logged requests are
// {method, path, authorization, accept, contentType, body}.
#include <filesystem>
#include <string>

#include "scripted_service.h"

namespace tessaryn::fakes {

class FakeAggregatorSandbox : public ScriptedService {
 public:
  explicit FakeAggregatorSandbox(const std::filesystem::path& folder)
      : ScriptedService(folder, "aggregator-sandbox", "fake aggregator sandbox") {}
  // The API origin; paths are appended to it directly.
  std::string base() const { return "https://127.0.0.1:" + std::to_string(port()); }
};

}  // namespace tessaryn::fakes
