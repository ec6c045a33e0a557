/*
 * Turns an instant into the calendar date in the system's time zone, so the same instant can give
 * different dates on two machines.
 */
#include "platform/local_time.h"

#include <ctime>

namespace tessaryn::platform {

std::chrono::year_month_day local_date(std::chrono::system_clock::time_point instant) {
  const std::time_t t = std::chrono::system_clock::to_time_t(instant);
  std::tm local{};
  localtime_r(&t, &local);
  // tm counts years from 1900 and months from 0: 124 and 0 become January 2024.
  return std::chrono::year_month_day{std::chrono::year(local.tm_year + 1900),
                                     std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                     std::chrono::day(static_cast<unsigned>(local.tm_mday))};
}

}  // namespace tessaryn::platform
