#pragma once
// The full name of a type as written in source ("brimvale::SerialManager"),
// for messages that name a type.

#include <string_view>

namespace brimvale {

template <class T>
constexpr std::string_view type_name() {
  // GCC: "... [with T = brimvale::SerialManager; std::string_view = ...]"
  // Clang: "... [T = brimvale::SerialManager]"
  std::string_view f = __PRETTY_FUNCTION__;
  const auto start = f.find("T = ") + 4;
  const auto end = f.find_first_of(";]", start);
  return f.substr(start, end - start);
}

}  // namespace brimvale
