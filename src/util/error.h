// The one form of failure in the core. An operation that can fail gives a
// Result: its value, or the Error that stopped it; Result<void> when
// success carries no value. A value that may simply be absent stays a
// std::optional.
//
// A Result does not convert to bool: "if (result)" would read as success
// here and as failure for an optional error text, so every test says ok()
// in words.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace pallimo {

// Why an operation failed, in the words the log or the user reads.
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

template <typename T>
class [[nodiscard]] Result;

// The outcome of an operation that gives nothing but may fail. Dropping one
// unread fails the build (-Werror=unused-result): a caller that goes on
// whatever happened says so with (void).
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  // Only when !ok().
  const Error& error() const { return error_.value(); }

 private:
  std::optional<Error> error_;
};

// The outcome of an operation that gives a T or fails.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  // Only when ok().
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  // Only when !ok().
  const Error& error() const { return std::get<1>(state_); }
  // The outcome without the value, for a caller that passes a failure on.
  Result<void> status() const { return ok() ? Result<void>() : Result<void>(error()); }

 private:
  std::variant<T, Error> state_;
};

}  // namespace pallimo
