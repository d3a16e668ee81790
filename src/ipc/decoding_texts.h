#pragma once
// The failure texts of argument decoding, filled with the JSON value met:
//   "invalid type: {met}, expected {what}"
//   "invalid value: {met}, expected {what}"
//   "invalid length {n}, expected {what}"
//   "missing field `{key}`"
// A value met is told as "null", "boolean `true`", "integer `5`",
// "floating point `5.0`", "string \"text\"", "sequence" or "map".

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace brimvale {

std::string describe_json_value(const nlohmann::json& met);

std::string invalid_type_text(const nlohmann::json& met, std::string_view expected);
std::string invalid_value_text(const nlohmann::json& met, std::string_view expected);
std::string invalid_length_text(std::size_t length, std::string_view expected);
std::string missing_field_text(std::string_view key);

}  // namespace brimvale
