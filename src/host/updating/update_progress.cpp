/*
 * Turns the state of an installation into JSON events for the page and gathers the installer's
 * bytes in memory. The receiver reports an opening event when constructed; after that, each
 * accepted piece passes the size test, is stored and may trigger another event. A refused piece
 * empties the buffer, and the caller is expected to stop there. Time comes from an injected clock.
 */
#include "updating/update_progress.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "updating/update_sentences.h"

namespace tessaryn::updating {
namespace {

const char* stage_text(Stage stage) {
  switch (stage) {
    case Stage::Checking: return "checking";
    case Stage::Downloading: return "downloading";
    case Stage::Installing: return "installing";
    case Stage::Error: return "error";
  }
  return "error";
}

}  // namespace

std::string progress_json(Stage stage, std::uint64_t downloaded, std::optional<std::uint64_t> total,
                          const std::optional<std::string>& message) {
  nlohmann::ordered_json out;
  out["stage"] = stage_text(stage);
  out["downloaded"] = downloaded;
  out["total"] = total ? nlohmann::ordered_json(*total) : nlohmann::ordered_json(nullptr);
  // Set to null first so that the key is present and keeps its place before the message even when
  // no percentage can be given, as with an unknown or zero total.
  out["percent"] = nullptr;
  if (total && *total > 0) {
    // 250 of 1,000 bytes gives 25; 1,200 received against a stated 1,000 would give 120 and is
    // held at 100.
    const double percent = std::min(100.0, static_cast<double>(downloaded) / static_cast<double>(*total) * 100.0);
    if (std::isfinite(percent)) out["percent"] = percent;
  }
  out["message"] = message ? nlohmann::ordered_json(*message) : nlohmann::ordered_json(nullptr);
  // The replace handler substitutes invalid UTF-8 in a message, where the default handler would
  // throw.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void emit_update_progress(UpdateWindow& window, Stage stage, std::uint64_t downloaded,
                          std::optional<std::uint64_t> total, const std::optional<std::string>& message) {
  window.send_progress(progress_json(stage, downloaded, total, message));
}

InstallerReceiver::InstallerReceiver(UpdateWindow& window, std::optional<std::uint64_t> stated, SteadyNow now)
    : window_(window), stated_(stated), now_(std::move(now)) {
  emit_update_progress(window_, Stage::Downloading, 0, stated_);
  last_ = now_();
  // Reserves the whole stated length at once, so the caller must have compared it with the limit
  // beforehand, as download_installer does.
  if (stated_) bytes_.reserve(static_cast<std::size_t>(*stated_));
}

Result<void> InstallerReceiver::add(std::string_view piece) {
  // The stored size never exceeds the limit, so the subtraction cannot wrap around. With
  // 134,217,720 bytes held, 8 more fit and 9 are refused.
  if (piece.size() > kMaxInstallerBytes - bytes_.size()) return too_large();
  bytes_.append(piece);
  noted();
  return {};
}

Result<void> InstallerReceiver::add(std::string&& piece) {
  if (!bytes_.empty()) return add(std::string_view(piece));
  if (piece.size() > kMaxInstallerBytes) return too_large();
  bytes_ = std::move(piece);
  noted();
  return {};
}

UserError InstallerReceiver::too_large() {
  // Clearing alone usually keeps the capacity; shrink_to_fit asks for the memory back as well.
  bytes_.clear();
  bytes_.shrink_to_fit();
  return user_error(std::string(sentences::kDownloadTooLarge));
}

void InstallerReceiver::noted() {
  const auto now = now_();
  // Measured from the last event sent: after one at 0 ms, a piece at 60 ms is silent, one at 120
  // ms reports, and the next report is due from 220 ms.
  if (now - last_ >= kProgressInterval) {
    emit_update_progress(window_, Stage::Downloading, bytes_.size(), stated_);
    last_ = now;
  }
}

}  // namespace tessaryn::updating
