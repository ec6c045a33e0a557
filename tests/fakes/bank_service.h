#pragma once
// Starts tests/fakes/bank-service.js for a test suite: the maker's bank service on a loopback port with a
// test CA of its own. Logged requests are {action, contentType, body}.
#include <filesystem>
#include <string>

#include "scripted_service.h"

namespace tessaryn::fakes {

class FakeBankService : public ScriptedService {
 public:
  explicit FakeBankService(const std::filesystem::path& folder)
      : ScriptedService(folder, "bank-service", "fake bank service") {}
  std::string base() const { return url("/api/tessaryn/"); }
};

}  // namespace tessaryn::fakes
