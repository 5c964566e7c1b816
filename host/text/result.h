// How the host's operations report their outcome: a Status when there is
// nothing to give back, a Result<T> when a value comes back on success.
// Either holds, on failure, the text that says why, worded for the person
// who reads it (a caller may put its own words in front).  Both are
// [[nodiscard]]: a failure cannot be dropped without saying so.
//
// A function fails by returning Failure{"why"}; a success is Status() or
// the value itself.  A failure's text may be blank when the operation found
// nothing rather than met an error (LoadCalculation of a number that is not
// kept); the function's comment says so.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace srfsn::host {

// A failure and its text, returned as a Status or a Result of any type.
struct Failure {
  std::string why;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Failure failure) : failed_(true), why_(std::move(failure.why)) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return !failed_; }
  // Why it failed; blank on success.
  const std::string& why() const { return why_; }

 private:
  bool failed_ = false;
  std::string why_;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // The value, or anything that makes one (a pointer to a derived backend
  // for a pointer to its base).
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, Failure> &&
                                              !std::is_same_v<std::decay_t<U>, Result>>>
  Result(U&& value) : value_(std::forward<U>(value)) {}
  Result(Failure failure) : why_(std::move(failure.why)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return value_.has_value(); }
  // The value; only on success.
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Why it failed; blank on success.
  const std::string& why() const { return why_; }
  // The outcome without the value.
  Status status() const { return ok() ? Status() : Status(Failure{why_}); }

 private:
  std::optional<T> value_;
  std::string why_;
};

}  // namespace srfsn::host
