/*
 * Implements the three sandbox commands: begin, status and reset. Begin claims the single job
 * slot, and set_up_run then goes from key file to signed requests, to a checked consent address,
 * to the browser, before it hands client, key and listener to complete_sandbox on the pool. Begin
 * answers "waiting" at that point, and the final status is fetched later through the status
 * command. The slot is shared by the commands and the background task; it is locked only briefly,
 * and the job id tells a run whether the slot is still its own.
 */
#include "ais_sandbox/sandbox_commands.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include "ais_sandbox/completion.h"
#include "ais_sandbox/sandbox_key.h"
#include "ais_sandbox/sandbox_sentences.h"
#include "ais_sandbox/sandbox_text.h"
#include "ais_sandbox/signed_request.h"
#include "common/browser.h"
#include "common/secure_bytes.h"
#include "common/uuid.h"
#include "platform/chosen_file.h"
#include "vault/session_guards.h"

namespace tessaryn::ais_sandbox {

namespace {

constexpr std::size_t kMaxConsentUrlBytes = 8'192;

// Both the first answer of a started run and the status stored in the slot. ais_sandbox_begin
// looks for this state to refuse a second start, so the two must keep the same word.
const nlohmann::json& waiting() {
  static const nlohmann::json status = {{"state", "waiting"}};
  return status;
}
nlohmann::json state_only(const char* state) { return {{"state", state}}; }

// A failure's sentence, or a cancellation ({state "canceled"}).
struct Stop {
  std::optional<std::string> sentence;
};

// Changes only A to Z, independent of the locale, so 'C' becomes 'c' and other bytes stay as they
// are. It lets an application id typed in capitals pass the canonical UUID check.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Runs the file dialog on the pool and blocks the calling thread until it closes. An empty result
// has two meanings: with `failed` false no file was chosen, with `failed` true the dialog threw.
std::optional<std::filesystem::path> run_dialog(SandboxServices& s, bool& failed) {
  auto done = std::make_shared<std::promise<std::optional<std::filesystem::path>>>();
  auto chosen = done->get_future();
  s.blocking.post([&dialog = s.dialog, done] {
    try {
      done->set_value(dialog.pick_sandbox_key_file());
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  try {
    // get() rethrows the exception that the pool task put in the promise.
    return chosen.get();
  } catch (...) {
    failed = true;
    return std::nullopt;
  }
}

Result<SecureBytes> read_key_file(const std::filesystem::path& file) {
  // Only a regular file, opened without blocking: a named pipe picked by mistake never hangs the run.
  static constexpr platform::ChosenFileSentences kSentences{sentences::kKeyFileOpen,     sentences::kKeyFileRead,
                                                            sentences::kKeyFileRead,     sentences::kKeyFileTooLarge,
                                                            sentences::kKeyFileRead,     sentences::kKeyFileTooLarge};
  auto bytes = platform::read_chosen_secret_file(file, kMaxKeyFileBytes, kSentences, platform::ChosenLink::follow);
  if (!bytes) return bytes.error();
  // Checked before the text goes to the key parser, so a binary file gets the sentence for an
  // unreadable key file.
  if (!well_formed_utf8(bytes->view())) return user_error(sentences::kKeyFileRead);
  return bytes;
}

bool registered_application(const nlohmann::json& app, const std::string& application_id,
                            const std::string& redirect) {
  if (!app.is_object()) return false;
  // A missing field becomes null and so fails the comparison. The types count as well: "active"
  // must be the boolean true, not the string "true".
  if (app.value("environment", nlohmann::json()) != "SANDBOX" || app.value("active", nlohmann::json()) != true) {
    return false;
  }
  // `kid` is optional: an answer without it is accepted, one with a different id is not.
  if (app.contains("kid") && app["kid"] != application_id) return false;
  if (!app.contains("redirect_urls") || !app["redirect_urls"].is_array() || app["redirect_urls"].empty()) return false;
  // The address must match character for character; an extra slash at the end is already a
  // different address.
  for (const auto& url : app["redirect_urls"]) {
    if (url == redirect) return true;
  }
  return false;
}

bool mock_bank_listed(const nlohmann::json& answer) {
  if (!answer.is_object() || !answer.contains("aspsps") || !answer["aspsps"].is_array()) return false;
  for (const auto& bank : answer["aspsps"]) {
    if (bank.is_object() && bank.value("name", nlohmann::json()) == "Mock ASPSP" &&
        bank.value("country", nlohmann::json()) == "NL") {
      return true;
    }
  }
  return false;
}

// An hour from now in UTC, as "2024-03-05T14:07:00Z".
std::string valid_until(const common::Clock& clock) {
  using namespace std::chrono;
  // The arithmetic is done on whole seconds since 1970, so passing midnight needs no special case:
  // 23:30 becomes 00:30 on the next date. A clock at 0 gives 3600 and thus 1970-01-01T01:00:00Z.
  const sys_seconds at{seconds(common::unix_now(clock) + 3600)};
  const auto day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss time{at - day};
  char text[32];
  // A four-digit year makes 20 characters, which with the closing zero fits the 32-byte buffer.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// Copies the part and frees libcurl's string. An absent part and a failed lookup both give an
// empty optional, which compares unequal to any expected text, so the checks on scheme, host, port
// and path then refuse the address.
std::optional<std::string> url_part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(url, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
  std::string out(value);
  curl_free(value);
  return out;
}

// The consent page of the aggregator's sandbox, nothing else; the answer's address is never shown.
Result<std::string> checked_consent_url(const nlohmann::json& answer, const SandboxSettings& settings) {
  if (!answer.is_object() || !answer.contains("url") || !answer["url"].is_string()) {
    return user_error(sentences::kNoConsentUrl);
  }
  const std::string& text = answer["url"].get_ref<const std::string&>();
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  // c_str() would end at an embedded zero byte, and only the part before it would be checked. The
  // flag lets unknown schemes parse, so that they are refused below as a foreign address rather
  // than as a malformed one.
  if (!url || text.find('\0') != std::string::npos ||
      curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return user_error(sentences::kBadConsentUrl);
  }
  const auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  const auto host = url_part(url.get(), CURLUPART_HOST);
  // The flag fills in the scheme's default port, so an https address without a port reads as "443"
  // and passes, just like one that spells it out.
  const auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  const auto path = url_part(url.get(), CURLUPART_PATH);
  // The host is compared as a whole, so a longer name that merely contains the expected one fails.
  // A user name, password or fragment is refused by its mere presence.
  if (text.size() > kMaxConsentUrlBytes || scheme != "https" || host != settings.consent_host || port != "443" ||
      url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD) || path != "/ais/start" ||
      url_part(url.get(), CURLUPART_FRAGMENT)) {
    return user_error(sentences::kForeignConsentUrl);
  }
  const auto query = url_part(url.get(), CURLUPART_QUERY);
  // Exactly one parameter is allowed: "sessionid=<uuid>" passes, while an added or repeated
  // parameter makes two pairs and fails.
  const auto pairs = form_pairs(query.value_or(""));
  if (pairs.size() != 1 || pairs[0].first != "sessionid" || !common::is_canonical_uuid(pairs[0].second)) {
    return user_error(sentences::kBadSessionId);
  }
  // Returns the address as libcurl writes it from the parsed parts, so the browser opens what was
  // checked and not the raw text.
  auto written = url_part(url.get(), CURLUPART_URL);
  if (!written) return user_error(sentences::kBadConsentUrl);
  return *written;
}

// Everything after the slot was claimed; a Stop ends the run and the caller empties the slot.
std::variant<Stop, nlohmann::json> set_up_run(SandboxServices& s, const std::string& token,
                                               const std::string& application_id, const std::string& job_id,
                                               const std::shared_ptr<std::atomic<bool>>& cancel) {
  // The steps run from local to remote, and the browser opens last, so a failure before that point
  // leaves no consent page open.
  bool dialog_failed = false;
  const auto file = run_dialog(s, dialog_failed);
  if (dialog_failed) return Stop{sentences::kDialogFailed};
  // Closing the dialog without a choice is a cancellation, not an error, hence a Stop without a
  // sentence.
  if (!file) return Stop{};

  auto text = read_key_file(*file);
  if (!text) return Stop{text.error().message};
  auto client = common::build_http_client(s.settings.http);
  if (!client) return Stop{sentences::kClientFailed};
  auto key = load_sandbox_key(
      std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
  // load_sandbox_key has finished with the view into these bytes, so they can be replaced here
  // instead of staying in memory during the network requests.
  text = SecureBytes();  // the key text is not kept
  if (!key) return Stop{key.error().message};

  // Bound before the first request: a taken port is reported early, and the listener is already
  // open when the browser could be redirected to it.
  auto listener = bind_callback_listener(s.settings.listener_port);
  if (!listener) return Stop{listener.error().message};

  const SandboxContext context{client.value(), key.value(), application_id, s.settings, s.clock};
  auto app = sandbox_signed_request(context, {"GET", "/application", std::nullopt});
  if (!app) return Stop{app.error().message};
  if (!registered_application(app.value(), application_id, s.settings.redirect_url())) {
    return Stop{sentences::kApplication};
  }
  auto banks = sandbox_signed_request(context, {"GET", "/aspsps?country=NL", std::nullopt});
  if (!banks) return Stop{banks.error().message};
  if (!mock_bank_listed(banks.value())) return Stop{sentences::kNoMockBank};

  // Sent along with the consent request and kept in the run; the redirect must bring back this
  // same value before its code is accepted.
  const std::string consent_state = common::new_uuid_v4(s.random);
  const nlohmann::json body = {{"access", {{"valid_until", valid_until(s.clock)}}},
                               {"aspsp", {{"name", "Mock ASPSP"}, {"country", "NL"}}},
                               {"state", consent_state},
                               {"redirect_url", s.settings.redirect_url()},
                               {"psu_type", "personal"}};
  auto auth = sandbox_signed_request(context, {"POST", "/auth", body});
  if (!auth) return Stop{auth.error().message};
  auto consent_url = checked_consent_url(auth.value(), s.settings);
  if (!consent_url) return Stop{consent_url.error().message};

  // Checked again because the dialog and the requests may have taken long enough for the session
  // to end or the run to be cancelled. Past this point the browser opens.
  if (auto session = vault::check_parent_session(s.desktop, token); !session) return Stop{session.error().message};
  if (cancel->load()) return Stop{};
  const auto opened = s.open_browser ? s.open_browser(consent_url.value())
                                     : common::open_in_browser(consent_url.value());
  if (!opened) return Stop{opened.error().message};

  // Client, key and listener move into the run here, so this function must make no further
  // requests with them. The shared pointer keeps the posted lambda copyable.
  auto run = std::make_shared<SandboxRun>(SandboxRun{token, job_id, cancel, std::move(client).value(),
                                                     std::move(key).value(), application_id,
                                                     std::move(listener).value(), consent_state});
  s.blocking.post([&s, run] { complete_sandbox(s, std::move(*run)); });
  return waiting();
}

}  // namespace

Result<nlohmann::json> ais_sandbox_begin(SandboxServices& s, std::string_view token, std::string_view application_id) {
  // Each command starts with this check, so a caller without a valid session learns nothing about
  // the slot.
  if (auto session = vault::check_parent_session(s.desktop, token); !session) return session.error();
  const std::string app_id = lower_ascii(trim_white_space(application_id));
  if (!common::is_canonical_uuid(app_id)) return user_error(sentences::kApplicationId);

  const std::string job_id = common::new_uuid_v4(s.random);
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    // The lock covers only the claim. Held during set_up_run, it would block status and reset for
    // as long as the dialog is open.
    auto slot = s.jobs.slot.lock();
    if (!slot) return user_error(sentences::kBusy);
    auto& job = **slot;
    // Only a waiting job of the same owner blocks a new start; a finished job, or one of another
    // session, is cleared and replaced.
    if (job && job->owner == token && job->status.value("state", "") == "waiting") {
      return user_error(sentences::kStillWaiting);
    }
    clear_sandbox_job(job);
    // Stored as "waiting" before the dialog opens, so a second begin from the same session is
    // refused during the setup as well.
    job = SandboxJob{std::string(token), job_id, waiting(), cancel};
  }

  auto result = set_up_run(s, std::string(token), app_id, job_id, cancel);
  if (auto* answer = std::get_if<nlohmann::json>(&result)) return *answer;

  auto& stop = std::get<Stop>(result);
  {
    auto slot = s.jobs.slot.lock();
    if (!slot) return user_error(sentences::kBusy);
    // While the setup ran, the slot may have been reset or claimed by a newer run; without the id
    // check this cleanup would wipe out that run.
    if (**slot && (**slot)->job_id == job_id) clear_sandbox_job(**slot);
  }
  if (stop.sentence) return user_error(*stop.sentence);
  return state_only("canceled");
}

Result<nlohmann::json> ais_sandbox_status(SandboxServices& s, std::string_view token) {
  if (auto session = vault::check_parent_session(s.desktop, token); !session) return session.error();
  auto slot = s.jobs.slot.lock();
  if (!slot) return user_error(sentences::kBusy);
  // A job of another session is not revealed: this caller gets "idle", the same as for an empty
  // slot.
  if (**slot && (**slot)->owner == token) return (**slot)->status;
  return state_only("idle");
}

Result<nlohmann::json> ais_sandbox_reset(SandboxServices& s, std::string_view token) {
  if (auto session = vault::check_parent_session(s.desktop, token); !session) return session.error();
  auto slot = s.jobs.slot.lock();
  if (!slot) return user_error(sentences::kBusy);
  // Clears only the caller's own job, and answers "idle" whether or not there was one, so a
  // repeated reset does no harm.
  if (**slot && (**slot)->owner == token) clear_sandbox_job(**slot);
  return state_only("idle");
}

void register_ais_sandbox_commands(dispatch::Dispatcher& d, SandboxServices& s) {
  // Gives the three commands one way to answer: the sentence on failure, the JSON on success. The
  // handlers below copy this lambda but hold `s` by reference, so the services must exist for as
  // long as commands can be called.
  const auto answer = [](Result<nlohmann::json> result) {
    if (!result) return dispatch::CommandAnswer::failure(result.error().message);
    return dispatch::CommandAnswer::success(nlohmann::ordered_json(result.value()));
  };
  d.register_body("ais_sandbox_begin", [&s, answer](const dispatch::CommandCall& call) {
    return answer(ais_sandbox_begin(s, call.args.text("sessionToken"), call.args.text("applicationId")));
  });
  d.register_body("ais_sandbox_status", [&s, answer](const dispatch::CommandCall& call) {
    return answer(ais_sandbox_status(s, call.args.text("sessionToken")));
  });
  d.register_body("ais_sandbox_reset", [&s, answer](const dispatch::CommandCall& call) {
    return answer(ais_sandbox_reset(s, call.args.text("sessionToken")));
  });
}

}  // namespace tessaryn::ais_sandbox
