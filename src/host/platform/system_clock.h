#pragma once
// The system's clock: the precise wall time, and the calendar date in the user's own time zone.
#include <chrono>

namespace tessaryn::platform {

// The wall clock as precisely as the system gives it (CLOCK_REALTIME).
std::chrono::system_clock::time_point realtime_now();

// The local date of an instant (the system's time zone rules, summer time included).
std::chrono::year_month_day local_date(std::chrono::system_clock::time_point instant);

}  // namespace tessaryn::platform
