#pragma once
// Where the sandbox connection talks to: the aggregator's public sandbox by default; tests put their
// loopback double in its place.
#include <cstdint>
#include <string>

#include "common/http_client.h"

namespace tessaryn::ais_sandbox {

struct SandboxSettings {
  std::string api_base = "https://api.enablebanking.com";  // an https origin; paths are appended directly
  std::string consent_host = "tilisy.enablebanking.com";   // the only host a consent page may have
  std::string token_issuer = "enablebanking.com";
  std::string token_audience = "api.enablebanking.com";
  common::HttpSettings http{};
  // The loopback port of the consent redirect. Always 18848 in the program; tests run side by side on
  // ports of their own.
  std::uint16_t listener_port = 18848;

  std::string redirect_url() const { return "http://127.0.0.1:" + std::to_string(listener_port) + "/callback"; }
};

}  // namespace tessaryn::ais_sandbox
