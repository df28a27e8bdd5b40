// The one way to report a failure: an Error says what failed, in one line a person can
// read ("PNG header of out.png: not a PNG file"). A function that can fail returns a
// Result<T> (a value or an Error) or a Status (nothing or an Error) and the caller
// passes the Error up unchanged or with its own context in front.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace vesper {

struct Error {
  std::string what;
  // The same error with `context` (what the caller was doing) in front.
  Error In(std::string_view context) const {
    return Error{std::string(context) + ": " + what};
  }
};

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  // Only for an ok result.
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  // Only for a failed result.
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success, or what failed.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}
  static Status Ok() { return Status(); }
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  // Only for a failed status.
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

}  // namespace vesper
