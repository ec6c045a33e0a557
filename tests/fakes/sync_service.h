#pragma once
// Starts tests/fakes/sync-service.js for a test suite: the maker's sync service on a loopback port with a
// test CA of its own. Logged requests are {operation, contentType, body}.
#include <filesystem>
#include <string>

#include "scripted_service.h"

namespace tessaryn::fakes {

class FakeSyncService : public ScriptedService {
 public:
  explicit FakeSyncService(const std::filesystem::path& folder)
      : ScriptedService(folder, "sync-service", "fake sync service") {}
  std::string base() const { return url("/api/tessaryn/"); }
};

}  // namespace tessaryn::fakes
