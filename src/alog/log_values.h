#pragma once
// Reading values of a roast log (a parsed JSON value) where a list may hold
// anything: each step says what stands in for an entry of the wrong kind.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimvale {

// A JSON number, integer or floating, as a double.
inline std::optional<double> as_number(const nlohmann::json& v) {
  if (v.is_number()) return v.get<double>();
  return std::nullopt;
}

inline double number_or(const nlohmann::json& v, double fallback) {
  return v.is_number() ? v.get<double>() : fallback;
}

// Every entry of a list as a number, `fallback` for the others.
inline std::vector<double> numbers_or(const nlohmann::json& list, double fallback) {
  std::vector<double> out;
  out.reserve(list.size());
  for (const auto& v : list) out.push_back(number_or(v, fallback));
  return out;
}

// The member `key` of an object root, or nullptr.
inline const nlohmann::json* member(const nlohmann::json& root, std::string_view key) {
  if (!root.is_object()) return nullptr;
  const auto it = root.find(key);
  return it == root.end() ? nullptr : &*it;
}

inline const nlohmann::json* list_member(const nlohmann::json& root, std::string_view key) {
  const nlohmann::json* v = member(root, key);
  return v != nullptr && v->is_array() ? v : nullptr;
}

}  // namespace brimvale
