/*
 * Holds either a success value or an AppError, so a caller tests the result before reading one
 * side. Both constructors are implicit, which lets a function return a bare value or error.
 */
#pragma once
// Result<T>: a value or an AppError. Failures are values at every boundary;
// exceptions are kept for defects and caught at thread and task entry.

#include <cassert>
#include <optional>
#include <utility>
#include <variant>

#include "core/app_error.h"

namespace brimvale {

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(AppError error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // Call only after ok(): the assert is gone in NDEBUG builds, where std::get throws on the wrong
  // side.
  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  const AppError& error() const& { assert(!ok()); return std::get<1>(v_); }
  // Chosen by std::move(result).error(), so the message is moved into the caller's own Result.
  AppError&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, AppError> v_;
};

// A variant cannot hold void, so here an empty optional means success.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(AppError error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const AppError& error() const& { assert(!ok()); return *error_; }
  AppError&& error() && { assert(!ok()); return std::move(*error_); }

 private:
  std::optional<AppError> error_;
};

}  // namespace brimvale
