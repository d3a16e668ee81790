#pragma once
// The full name of a type as written in source ("brimvale::SerialManager"),
// for messages that name a type.

#include <string_view>

// Outside namespace brimvale on purpose: GCC shortens the names of types
// that share the function's namespace.
namespace brimvale_type_name_detail {

template <class T>
constexpr std::string_view pretty_function() {
  return __PRETTY_FUNCTION__;
}

}  // namespace brimvale_type_name_detail

namespace brimvale {

template <class T>
constexpr std::string_view type_name() {
  // GCC: "... [with T = brimvale::SerialManager; std::string_view = ...]"
  // Clang: "... [T = brimvale::SerialManager]"
  const std::string_view f = brimvale_type_name_detail::pretty_function<T>();
  const auto start = f.find("T = ") + 4;
  const auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

}  // namespace brimvale
