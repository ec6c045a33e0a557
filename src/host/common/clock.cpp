#include "common/clock.h"

#include <time.h>

namespace tessaryn::common {

std::chrono::system_clock::time_point SystemClock::now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::int64_t unix_now(const Clock& clock) {
  const auto since = clock.now().time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return 0;
  return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

}  // namespace tessaryn::common
