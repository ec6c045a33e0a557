// desktop_update_check and desktop_update_install.
#include <atomic>

#include "common/host_sentences.h"
#include "updating/update_checks.h"
#include "updating/update_sentences.h"
#include "updating/update_service.h"

namespace tessaryn::updating {
namespace {

using Json = nlohmann::ordered_json;

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

// The first `limit` scalar values of valid UTF-8 text (the JSON reader accepts nothing else).
std::string first_scalars(const std::string& text, std::size_t limit) {
  // Counts the bytes that begin a scalar and cuts just before the one that would exceed the limit,
  // so no character is split. For "aé b" with limit 2, the space at byte 3 is the third scalar,
  // and bytes 0 to 2, "aé", are returned.
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;  // continuation byte
    if (count == limit) return text.substr(0, i);
    ++count;
  }
  return text;
}

// The ordered JSON type keeps keys in the order they are added, so each status begins with these
// two.
Json status(const char* state, const std::string& current) {
  Json out;
  out["state"] = state;
  out["currentVersion"] = current;
  return out;
}

Json status_with_message(const char* state, const std::string& current, std::string_view message) {
  Json out = status(state, current);
  out["message"] = std::string(message);
  return out;
}

// The download of a checked installer address, within the size limit and its sentences.
Result<std::string> download_installer(const UpdateServices& s, const std::string& address) {
  auto client = common::build_http_client(s.http);
  if (!client) return client.error();
  common::HttpRequest request;
  // The address was checked before this mapping; by default the mapping returns it unchanged.
  request.url = s.endpoints.fetch_address(address);
  request.headers.push_back({"Accept", "application/octet-stream"});
  request.total_timeout = kInstallerTimeout;
  auto answer = client->send(request, sentences::kDownloadNoAnswer);
  if (!answer) return answer.error();
  if (answer->status() < 200 || answer->status() > 299) return refusal(sentences::kDownloadUnavailable);
  // A stated length over the limit ends the download before any of the body is collected. Without
  // a stated length, only the receiver's running count enforces the limit.
  const auto stated = answer->declared_length();
  if (stated && *stated > kMaxInstallerBytes) return refusal(sentences::kDownloadTooLarge);

  InstallerReceiver receiver(s.window, stated, s.now);
  // Piece by piece, so the page sees the download move; the receiver keeps the size limit.
  std::optional<UserError> refused;
  // When the receiver refuses a piece, its error is kept outside the callback and false is
  // returned to the reader.
  auto read = common::read_response_pieces(std::move(answer).value(), [&](std::string_view piece) {
    auto added = receiver.add(piece);
    if (!added) refused = added.error();
    return static_cast<bool>(added);
  });
  // Looked at before the read result, so that an oversized file is reported as too large and not
  // as an incomplete download.
  if (refused) return *refused;
  if (!read) return refusal(sentences::kDownloadIncomplete);
  return receiver.take();
}

// A view without a copy: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Steps between taking UpdateState and the common ending.
Result<void> install(UpdateServices& s, const std::string& expected) {
  // Passing the confirmed version as both offered and expected makes the equality test trivial;
  // what remains is that it parses, is stable and is newer. A bad argument thus fails before any
  // progress event or request.
  if (auto confirmed = check_offered_version(s.current_version, expected, expected); !confirmed) {
    return confirmed.error();
  }
  emit_update_progress(s.window, Stage::Checking, 0, std::nullopt);
  // The feed is asked again because the offer may have changed since the user saw it.
  auto found = fetch_update(s);
  if (!found) return found.error();
  if (!found->has_value()) return refusal(sentences::kNoLongerAvailable);
  // This reference points into found, which must therefore stay untouched until the function
  // returns.
  const OfferedUpdate& offer = (**found).offer;
  // fetch_update has already ranked the version; this call adds the comparison with the text the
  // user confirmed.
  if (auto same = check_offered_version(s.current_version, offer.version, expected); !same) return same.error();
  auto address = check_download_url(offer.url, offer.version, s.endpoints.update_host);
  if (!address) return address.error();
  // Nothing is downloaded that this build could not start.
  if (s.download_page) return refusal(sentences::kInstallerNotOnThisSystem);

  auto bytes = download_installer(s, *address);
  if (!bytes) return bytes.error();
  // Windows executables begin with the letters MZ. The size test comes first so that both index
  // reads stay in range.
  if (bytes->size() < 2 || (*bytes)[0] != 'M' || (*bytes)[1] != 'Z') return refusal(sentences::kNotAnInstaller);

  auto updater = Updater::create(s.public_key, s.current_version);
  if (!updater) return updater.error();
  // The signature covers the complete download, so it is verified after the last byte has arrived
  // and before the starter receives anything.
  if (!updater->verify(bytes_of(*bytes), offer.signature)) return refusal(sentences::kSignatureMismatch);

  const std::uint64_t n = bytes->size();
  // The receiver spaces out its events and may have skipped the last pieces; this one brings the
  // page to 100 percent before the stage changes.
  emit_update_progress(s.window, Stage::Downloading, n, n);
  emit_update_progress(s.window, Stage::Installing, n, n);
  if (auto started = s.starter.start(bytes_of(*bytes), offer.version); !started) {
    s.window.bring_window_forward();
    return refusal(sentences::kInstallerNotStarted);
  }
  return {};
}

}  // namespace

Json update_check_status(const std::string& current, const Result<std::optional<FoundUpdate>>& found,
                         const std::optional<std::string>& download_page) {
  // The three outcomes are told apart in order: a failed request or check, no update, then an
  // offer. Only the first two return early, so the value is present below.
  if (!found) return status_with_message("error", current, found.error().message);
  if (!found->has_value()) return status_with_message("upToDate", current, sentences::kUpToDate);
  const FoundUpdate& update = *found.value();
  Json out = status("available", current);
  out["version"] = update.offer.version;
  out["notes"] = update.offer.notes ? Json(first_scalars(*update.offer.notes, kMaxStatusNotes)) : Json(nullptr);
  // The date is taken from the raw manifest, which no earlier check covers; a missing or non-text
  // value becomes null and does not fail the status.
  const auto date = update.manifest.find("pub_date");
  out["date"] = date != update.manifest.end() && date->is_string()
                    ? Json(first_scalars(date->get<std::string>(), kMaxStatusDate))
                    : Json(nullptr);
  if (download_page) {
    out["message"] = std::string(sentences::kInstallerNotOnThisSystem);
    out["downloadPage"] = *download_page;
  }
  return out;
}

Json desktop_update_check(UpdateServices& s) {
  if (s.bank_test_edition) return status_with_message("unavailable", s.current_version, sentences::kBankTestManual);
  // Only reads the flag: a check does not reserve it, so checks do not block each other or an
  // installation.
  if (s.update.busy.load()) return status_with_message("idle", s.current_version, sentences::kAlreadyRunning);
  return update_check_status(s.current_version, fetch_update(s), s.download_page);
}

Result<void> desktop_update_install(UpdateServices& s, const std::string& expected_version) {
  if (s.bank_test_edition) return refusal(sentences::kBankTestManual);
  // The guard lives until this function returns, so the lifecycle counts the whole installation as
  // one operation.
  auto guard = lifecycle::begin_operation(s.lifecycle, /*allowed_during_close=*/false);
  if (!guard) return guard.error();
  bool idle = false;
  // Tests and sets the flag in one atomic step, so of two simultaneous calls just one goes on and
  // the other is refused.
  if (!s.update.busy.compare_exchange_strong(idle, true)) return refusal(sentences::kAlreadyRunning);

  auto done = install(s, expected_version);
  if (!done) {
    // The page gets the error event before the flag is cleared, so a new attempt cannot start
    // ahead of it.
    emit_update_progress(s.window, Stage::Error, 0, std::nullopt, done.error().message);
    s.update.busy.store(false);
    return done;
  }
  // The installer runs and the program is on its way out: UpdateState stays set so that the exit hook lets
  // the exit through, no second installation starts and a check answers `idle` until the program ends.
  s.window.exit_program();
  return {};
}

}  // namespace tessaryn::updating
