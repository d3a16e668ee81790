#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brimvale::cloud {

// Copying, comparing and serialising a JSON value recurse once per level, so
// deeply nested input would exhaust the stack. No message of the clients nests
// anywhere near this deep.
inline constexpr std::size_t max_json_depth = 64;

// Whether `text` is well-formed JSON nesting at most max_json_depth levels.
// Checks without building the value.
bool is_bounded_json(std::string_view text);

// Parses `text`; the result is discarded (is_discarded()) when it is malformed
// or nests deeper than max_json_depth.
template <typename Json>
Json parse_bounded_json(std::string_view text) {
  if (!is_bounded_json(text)) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace brimvale::cloud
