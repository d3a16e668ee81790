#pragma once
// Decoded<T>: a value read from the page's JSON, or the plain text saying why
// it could not be read. Decoding failures are texts, not AppErrors: the caller
// wraps them into the call's rejection.

#include <optional>
#include <string>
#include <utility>

namespace brimvale {

template <class T>
struct Decoded {
  std::optional<T> value;
  std::string error;  // set when value is empty

  static Decoded success(T v) { return {std::move(v), {}}; }
  static Decoded failure(std::string text) { return {std::nullopt, std::move(text)}; }

  bool ok() const { return value.has_value(); }
};

}  // namespace brimvale
