#pragma once
// The background half of a sandbox run: waits for the consent redirect, reads the one fictive account and
// leaves the outcome in the job slot, but only while the slot still holds this run.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ais_sandbox/callback_listener.h"
#include "ais_sandbox/sandbox_commands.h"
#include "ais_sandbox/sandbox_key.h"
#include "ais_sandbox/signed_request.h"
#include "common/http_client.h"

namespace tessaryn::ais_sandbox {

inline constexpr const char* kSandboxAccountName = "Tessaryn Sandbox EUR";
inline constexpr const char* kSandboxAccountDetails = "Fictieve Tessaryn-betaalrekening";
inline constexpr const char* kDemoAccount = "NL12DEMO0000000042";
inline constexpr int kMaxTransactionRequests = 100;
inline constexpr std::size_t kMaxBookedRows = 1'000;
inline constexpr std::size_t kMaxContinuationBytes = 2'048;

struct SandboxRun {
  std::string token;  // the owner's session
  std::string job_id;
  std::shared_ptr<std::atomic<bool>> cancel;
  common::HttpClient client;
  SandboxKey key;
  std::string application_id;
  CallbackListener listener;
  std::string consent_state;
};

// After the redirect: the ready status or {state "error", message}, and the aggregator session to end
// (once the session request has been answered).
struct AccountRead {
  nlohmann::json outcome;
  bool session_answered = false;
  std::optional<std::string> session_id;
};
AccountRead read_sandbox_account(const SandboxContext& context, const std::string& code);

// Runs the whole task and stores its outcome; blocks its thread until the end.
void complete_sandbox(SandboxServices& services, SandboxRun run);

// Replaces the job's status when the slot still holds `job_id`; otherwise drops the outcome.
void store_sandbox_outcome(SandboxState& jobs, const std::string& job_id, nlohmann::json status);

}  // namespace tessaryn::ais_sandbox
