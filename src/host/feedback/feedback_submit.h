#pragma once
// Sending one feedback message with the session's chosen attachments to the maker's feedback service.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/http_client.h"
#include "common/result.h"
#include "vault/desktop_state.h"

namespace tessaryn::feedback {

inline constexpr std::size_t kMaxMessageChars = 10'000;
inline constexpr std::size_t kMaxEmailBytes = 254;
inline constexpr std::size_t kMaxTicketChars = 100;
inline constexpr std::size_t kMaxAnswerBytes = 65'536;
inline constexpr std::chrono::seconds kSendTimeout{120};

struct FeedbackMessage {
  std::string category;
  std::string message;
  std::optional<std::string> contact_email;
  std::vector<std::string> attachment_ids;
};

// Where and how the message goes; the program passes DesktopState's service base address.
struct FeedbackService {
  std::string service_base;
  common::HttpSettings http{};
};

// `feedback` resolved against the base address like a relative link; nothing when the base is no https
// address.
std::optional<std::string> feedback_address(std::string_view service_base);

// {ticketId, message}. DesktopState is held only while the attachments are copied into the form and while
// the sent ones are removed, never during the request; a failed send keeps every attachment.
Result<nlohmann::ordered_json> feedback_submit(vault::DesktopState& state, const FeedbackService& service,
                                               std::string_view token, const FeedbackMessage& input);

}  // namespace tessaryn::feedback
