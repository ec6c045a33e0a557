#pragma once
// Starts tests/fakes/https-server.js for one test: the scripted loopback HTTPS server with its own test CA.
// The server lives as long as this object.
#include <nlohmann/json.hpp>
#include <string>

#include "node_server.h"

namespace tessaryn::fakes {

class FakeHttpsServer : public FakeNodeServer {
 public:
  explicit FakeHttpsServer(const nlohmann::json& routes)
      : FakeNodeServer("https-server.js", {"--routes", routes.dump()}, "fake HTTPS server") {}
};

}  // namespace tessaryn::fakes
