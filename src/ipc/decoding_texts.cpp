/*
 * Builds the texts saying why a JSON value could not be decoded; those for a wrong type or value
 * share describe_json_value, so a value is worded the same in both.
 */
#include "ipc/decoding_texts.h"

#include <nlohmann/json.hpp>

#include "core/text_format.h"

namespace brimvale {

std::string describe_json_value(const nlohmann::json& met) {
  using T = nlohmann::json::value_t;
  switch (met.type()) {
    case T::null:
    case T::discarded:
      return "null";
    case T::boolean:
      return met.get<bool>() ? "boolean `true`" : "boolean `false`";
    case T::number_integer:
      // Both integer kinds read alike, but each is fetched with its own signedness, since an
      // unsigned value from 2^63 up would not fit std::int64_t.
      return "integer `" + std::to_string(met.get<std::int64_t>()) + "`";
    case T::number_unsigned:
      return "integer `" + std::to_string(met.get<std::uint64_t>()) + "`";
    case T::number_float:
      return "floating point `" + format_display_float(met.get<double>()) + "`";
    case T::string:
      return "string " + debug_quote(met.get_ref<const std::string&>());
    case T::array:
    case T::binary:
      // Containers are told by kind alone, so the text does not grow with their contents.
      return "sequence";
    case T::object:
      return "map";
  }
  // Reached only for a type value outside the cases above.
  return "null";
}

std::string invalid_type_text(const nlohmann::json& met, std::string_view expected) {
  return "invalid type: " + describe_json_value(met) + ", expected " + std::string(expected);
}

std::string invalid_value_text(const nlohmann::json& met, std::string_view expected) {
  return "invalid value: " + describe_json_value(met) + ", expected " + std::string(expected);
}

std::string invalid_length_text(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

std::string missing_field_text(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}

}  // namespace brimvale
