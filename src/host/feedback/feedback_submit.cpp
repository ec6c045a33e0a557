/*
 * Checks a feedback message, builds a form from it and posts it, then hands back the service's
 * ticket. feedback_submit works in a fixed order: input checks, identity, form fields,
 * attachments, address, request, answer, removal of the sent attachments. The state lock is taken
 * for copying the attachments and again for removing them, so the session can end in between; it
 * is therefore checked just before and just after the request. The group secret sits first in the
 * form and then in the request, and whichever holds it wipes it.
 */
#include "feedback/feedback_submit.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "app_config/app_context.h"
#include "feedback/attachment_rules.h"
#include "feedback/feedback_sentences.h"
#include "feedback/feedback_text.h"
#include "vault/session_guards.h"

namespace tessaryn::feedback {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kPlatform = "windows";  // the service knows this program by its original platform

UserError refusal(std::string_view sentence) { return user_error(std::string(sentence)); }

bool is_category(std::string_view c) { return c == "bug" || c == "suggestion" || c == "other"; }

// Works on the decoded text for the character rules and on its UTF-8 length for the limit: an é is
// one code point but two of the 254 bytes.
bool is_email(const std::vector<char32_t>& points, std::size_t bytes) {
  if (bytes > kMaxEmailBytes) return false;
  if (std::find(points.begin(), points.end(), U'@') == points.end()) return false;
  return std::none_of(points.begin(), points.end(), [](char32_t c) { return is_control(c) || is_white_space(c); });
}

bool is_ticket(const Json& answer) {
  if (!answer.is_object()) return false;
  const auto it = answer.find("ticketId");
  if (it == answer.end() || !it->is_string()) return false;
  const auto& t = it->get_ref<const std::string&>();
  if (t.empty() || t.size() > kMaxTicketChars) return false;
  return std::all_of(t.begin(), t.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The explicit length 3 keeps the NUL in the set; without it the view would end at the line feed.
bool is_header_safe(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

// The form with the installation's secret in it; the secret's copy is wiped however the send ends.
struct SecretForm {
  std::vector<common::FormPart> parts;
  std::size_t secret_index = 0;
  SecretForm() = default;
  SecretForm(const SecretForm&) = delete;
  SecretForm& operator=(const SecretForm&) = delete;
  ~SecretForm() {
    // parts is empty once it has been moved into the request, and also before the first field is
    // added; in both cases there is nothing here to wipe.
    if (secret_index < parts.size()) {
      std::string& s = parts[secret_index].data;
      if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    }
  }
  void field(std::string name, std::string value) { parts.push_back({std::move(name), std::move(value), {}, {}}); }
};

// Copies the chosen attachments into the form, in the order given, under the lock.
Result<void> add_attachments(vault::DesktopState& state, std::string_view token, const std::vector<std::string>& ids,
                             std::vector<common::FormPart>& parts) {
  auto lock = vault::lock_desktop_state(state);
  if (!lock) return lock.error();
  auto session = vault::require_parent_session(**lock, token);
  if (!session) return session.error();
  const auto& list = (*session)->feedback_attachments;
  for (const auto& id : ids) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const vault::FeedbackAttachment& a) { return a.id == id; });
    // One unknown id ends the whole send; the parts copied so far go with the caller's form.
    if (it == list.end()) return refusal(sentences::kForeignAttachment);
    if (!is_header_safe(it->mime)) return refusal(sentences::kBadContentType);
    parts.push_back({"files[]", std::string(it->bytes.begin(), it->bytes.end()), it->name, it->mime});
  }
  return {};
}

}  // namespace

// The last path segment of the base is replaced and its query and fragment are dropped. A base
// path of /api/v1 gives /api/feedback, /api/v1/ gives /api/v1/feedback, and a base without a path
// gives /feedback.
std::optional<std::string> feedback_address(std::string_view base) {
  constexpr std::string_view kScheme = "https://";
  if (base.size() < kScheme.size()) return std::nullopt;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(base[i])) != kScheme[i]) return std::nullopt;
  }
  for (char c : base) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  }
  const std::string_view rest = base.substr(kScheme.size());
  // Without a delimiter find_first_of gives npos, and min turns that into the length of the whole
  // rest.
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  if (authority_end == 0) return std::nullopt;
  std::string_view path = rest.substr(authority_end);
  path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
  std::string address(base.substr(0, kScheme.size() + authority_end));
  if (path.empty()) {
    address += '/';
  } else {
    address += path.substr(0, path.rfind('/') + 1);
  }
  address += "feedback";
  return address;
}

Result<Json> feedback_submit(vault::DesktopState& state, const FeedbackService& service, std::string_view token,
                             const FeedbackMessage& input) {
  const std::vector<char32_t> message = trim(decode_lossy(input.message));
  std::optional<std::vector<char32_t>> email;
  if (input.contact_email) {
    auto trimmed = trim(decode_lossy(*input.contact_email));
    // An address that is blank after trimming counts as not given, so it is not refused.
    if (!trimmed.empty()) email = std::move(trimmed);
  }
  // The input is judged before sync_identity, so a bad message is refused without the secret being
  // copied.
  if (!is_category(input.category)) return refusal(sentences::kBadCategory);
  if (message.empty() || message.size() > kMaxMessageChars ||
      std::find(message.begin(), message.end(), U'\0') != message.end()) {
    return refusal(sentences::kBadMessage);
  }
  std::string email_text;
  if (email) {
    email_text = encode_utf8(*email);
    if (!is_email(*email, email_text.size())) return refusal(sentences::kBadEmail);
  }
  // The views point into input's own strings. The ids a, b, a give a set of 2 against a list of 3,
  // so the duplicate is refused.
  const std::set<std::string_view> distinct(input.attachment_ids.begin(), input.attachment_ids.end());
  if (input.attachment_ids.size() > kMaxAttachments || distinct.size() != input.attachment_ids.size()) {
    return refusal(sentences::kBadSelection);
  }

  auto identity = vault::sync_identity(state, token);
  if (!identity) return identity.error();
  SecretForm form;
  form.field("groupId", identity->group_id);
  // Taken before the push, so it is the index the secret is about to get: 1, right after groupId.
  form.secret_index = form.parts.size();
  form.field("groupSecret", std::string(identity->group_secret.view()));
  form.field("accountId", identity->account_id);
  form.field("category", input.category);
  form.field("message", encode_utf8(message));
  form.field("appVersion", app_config::kVersion);
  form.field("platform", kPlatform);
  if (email) form.field("contactEmail", email_text);

  if (auto added = add_attachments(state, token, input.attachment_ids, form.parts); !added) return added.error();

  const auto address = feedback_address(service.service_base);
  if (!address) return refusal(sentences::kBadAddress);

  if (auto before = vault::check_parent_session(state, token); !before) return before.error();
  auto client = common::build_http_client(service.http);
  if (!client) return client.error();
  common::HttpRequest request;
  request.method = "POST";
  request.url = *address;
  request.form = std::move(form.parts);
  request.total_timeout = kSendTimeout;
  // The request now holds the secret; wipe it there once the send is over.
  struct WipeRequest {
    // A reference, so the wipe reaches the request's own form. The object is declared after
    // request and is therefore destroyed before it, while the form still exists.
    common::HttpRequest& r;
    std::size_t index;
    ~WipeRequest() {
      std::string& s = r.form[index].data;
      if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    }
  } wipe{request, form.secret_index};
  auto answer = client->send(request, sentences::kNotSent);
  if (!answer) return answer.error();
  // Read first, because the next line moves the answer away.
  const long status = answer->status();
  auto body = common::read_capped_response(std::move(answer).value(), kMaxAnswerBytes);
  if (!body) return body.error();

  if (auto after = vault::check_parent_session(state, token); !after) return after.error();
  // With exceptions off, bad JSON comes back as a discarded value. This is tested before the
  // status, so a 500 with an HTML page gives kInvalidAnswer.
  const Json parsed = Json::parse(*body, nullptr, false);
  if (parsed.is_discarded()) return refusal(sentences::kInvalidAnswer);
  if (status < 200 || status > 299) {
    return refusal(status == 429 ? sentences::kTooManyRequests : sentences::kNotStored);
  }
  if (!is_ticket(parsed)) return refusal(sentences::kBadTicket);
  std::string ticket = parsed["ticketId"].get<std::string>();

  {
    auto lock = vault::lock_desktop_state(state);
    if (!lock) return lock.error();
    auto session = vault::parent_session_mut(**lock, token);
    if (!session) return session.error();
    // Removal goes by id, so attachments picked while the request ran stay in the list.
    std::erase_if((*session)->feedback_attachments, [&](const vault::FeedbackAttachment& a) {
      return std::find(input.attachment_ids.begin(), input.attachment_ids.end(), a.id) != input.attachment_ids.end();
    });
  }
  Json result;
  result["ticketId"] = std::move(ticket);
  result["message"] = std::string(sentences::kReceived);
  return result;
}

}  // namespace tessaryn::feedback
