#pragma once
// The loopback end of the consent redirect: a minimal HTTP/1.x listener on 127.0.0.1 that reads only the
// request line of one request per connection, takes the code of the expected consent, and sends the
// browser on to a plain result page.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "common/result.h"
#include "platform/loopback.h"

namespace tessaryn::ais_sandbox {

inline constexpr std::size_t kMaxRequestLineBytes = 8'192;
inline constexpr std::size_t kMaxCodeBytes = 2'048;
inline constexpr std::chrono::seconds kConsentWait{300};

// The listening socket of one run; closed when dropped.
using CallbackListener = platform::LoopbackListener;

// Binds 127.0.0.1 only, never another interface; accepts wait without blocking the listener.
Result<CallbackListener> bind_callback_listener(std::uint16_t port);

struct CallbackCode {
  std::string code;
};
struct CallbackRefused {
  std::string sentence;
};
struct CallbackOther {};
using CallbackOutcome = std::variant<CallbackCode, CallbackRefused, CallbackOther>;

// One accepted connection: reads its request line, answers and closes it.
CallbackOutcome serve_sandbox_callback(platform::LoopbackConnection connection, std::string_view expected_state);

// Waits for the redirect until the deadline or the cancel flag; a stray or forged request never ends it.
// The code, or the sentence of why the wait ended.
Result<std::string> await_sandbox_callback(const CallbackListener& listener, std::string_view expected_state,
                                           const std::atomic<bool>& cancel,
                                           std::chrono::milliseconds wait = kConsentWait);

// Serves the one request of the browser that follows the redirect, for at most `window`, then closes
// the listener.
void serve_sandbox_result_page(CallbackListener listener, std::chrono::milliseconds window = std::chrono::seconds(3));

}  // namespace tessaryn::ais_sandbox
