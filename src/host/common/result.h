/*
 * Carries either a value or a UserError out of a function. Callers test ok() first, then take the
 * value or the error; both convert implicitly, so a function can return either directly.
 */
#pragma once
// Errors are values: a command's failure is one Dutch sentence for the user, carried unchanged to the bridge.
#include <string>
#include <utility>
#include <variant>

namespace tessaryn {

struct UserError {
  std::string message;
  bool operator==(const UserError&) const = default;
};

inline UserError user_error(std::string message) { return UserError{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(UserError error) : v_(std::move(error)) {}    // NOLINT(google-explicit-constructor)

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Asking for the value of a failed result, or the error of a good one, throws
  // std::bad_variant_access.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  // Lets a temporary or moved result give up its value without a copy, which move-only types need.
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const UserError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, UserError> v_;
};

// Success has no value to store, so a flag marks failure. Unlike the general form, error() on
// success returns an empty UserError instead of throwing.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(UserError error) : error_(std::move(error)), failed_(true) {}  // NOLINT(google-explicit-constructor)
  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const UserError& error() const { return error_; }

 private:
  UserError error_;
  bool failed_ = false;
};

}  // namespace tessaryn
