#pragma once
// The calendar date in the user's own time zone, as the system keeps it.
#include <chrono>

namespace tessaryn::platform {

// The local date of an instant (the system's time zone rules, summer time included).
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point instant);

}  // namespace tessaryn::platform
