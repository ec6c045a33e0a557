#pragma once
// The wall clock behind an interface, so that tests can set the time.
#include <atomic>
#include <chrono>
#include <cstdint>

namespace tessaryn::common {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// CLOCK_REALTIME.
class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override;
};

// A clock that stands still until it is set; safe to read from any thread.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::chrono::system_clock::time_point t = {}) : ns_(t.time_since_epoch().count()) {}
  void set(std::chrono::system_clock::time_point t) { ns_.store(t.time_since_epoch().count()); }
  void set_unix_seconds(std::int64_t seconds) { set(std::chrono::system_clock::time_point(std::chrono::seconds(seconds))); }
  std::chrono::system_clock::time_point now() const override {
    return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(ns_.load()));
  }

 private:
  std::atomic<std::chrono::system_clock::rep> ns_;
};

// Whole seconds since 1970-01-01 UTC, rounded down; 0 for any time before 1970.
std::int64_t unix_now(const Clock& clock);

}  // namespace tessaryn::common
