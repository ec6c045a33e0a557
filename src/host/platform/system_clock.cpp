/*
 * Reads the wall clock and turns an instant into a calendar date in the system's time zone.
 */
#include "platform/system_clock.h"

#include <time.h>

#include <ctime>

namespace tessaryn::platform {

std::chrono::system_clock::time_point realtime_now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Both parts are added as nanoseconds first; the cast then cuts to the clock's own tick.
  return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

std::chrono::year_month_day local_date(std::chrono::system_clock::time_point instant) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0: 124, 1 and 29 give 2024-02-29.
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace tessaryn::platform
