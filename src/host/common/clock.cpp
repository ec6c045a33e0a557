/*
 * Reads the system's real-time clock and converts a clock's time to whole Unix seconds.
 */
#include "common/clock.h"

#include "platform/system_clock.h"

namespace tessaryn::common {

std::chrono::system_clock::time_point SystemClock::now() const { return platform::realtime_now(); }

std::int64_t unix_now(const Clock& clock) {
  const auto since = clock.now().time_since_epoch();
  // duration_cast truncates toward zero, which is rounding down only for non-negative times.
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace tessaryn::common
