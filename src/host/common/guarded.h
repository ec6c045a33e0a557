#pragma once
// A value behind a mutex. A holder that leaves by an exception marks it unusable: later callers get
// nothing and answer their "not available" sentence instead of working on a half-changed value.
#include <exception>
#include <mutex>
#include <optional>

namespace tessaryn {

template <class T>
class Guarded {
 public:
  class Lock {
   public:
    Lock(Guarded& owner) : owner_(&owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
    Lock(Lock&& other) noexcept = default;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_) owner_->broken_ = true;
    }
    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    // Marks the value unusable explicitly (a failure that was not an exception).
    void mark_broken() { owner_->broken_ = true; }

   private:
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Nothing when an earlier holder failed mid-change.
  std::optional<Lock> lock() {
    Lock l(*this);
    if (broken_) return std::nullopt;
    return std::optional<Lock>(std::move(l));
  }

 private:
  std::mutex mutex_;
  T value_{};
  bool broken_ = false;
};

}  // namespace tessaryn
