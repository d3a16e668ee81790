/*
 * Turns request JSON and filter text into SqlValues according to the column's kind, and throws a
 * RestError for whatever does not fit. JSON strings meant for integer, real or boolean columns go
 * through the filter-text parser, so "12" in a body and 12 in a filter obey the same rules.
 * Strings for text columns pass a NUL and UTF-8 check first.
 */
#include "rest/column_values.h"

#include <charconv>
#include <cmath>
#include <string>

#include "rest/rest_error.h"

namespace brimvale::cloud {

namespace {

std::string_view type_name(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::integer:
      return "bigint";
    case ColumnKind::real:
      return "double precision";
    case ColumnKind::boolean:
      return "boolean";
    case ColumnKind::json:
      return "json";
    default:
      return "text";
  }
}

// Never returns, which is why the switch cases below can end in this call without falling into the
// next case.
[[noreturn]] void bad_input(const Column& column, std::string_view shown) {
  throw RestError(400, "22P02",
                  "invalid input syntax for type " + std::string(type_name(column.kind)) + ": \"" +
                      std::string(shown) + "\"",
                  "column " + std::string(column.name));
}

bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 0x6, so two bytes. A stray
    // continuation byte such as 0x80 gives 0 and is refused.
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte. For 0xC3 0xA9: 0xC3 & 0x1F is 3, then (3
    // << 6) | 0x29 is 0xE9.
    std::uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 that
    // two bytes must reach. Surrogates and codes above 0x10FFFF are refused too.
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

// PostgreSQL text holds neither NUL nor invalid UTF-8 (libpq would even cut a
// parameter at its NUL), so both engines refuse them alike.
std::string checked_text(std::string_view text, const Column& column) {
  if (text.find('\0') != std::string_view::npos) {
    throw RestError(400, "22021", "invalid byte sequence for encoding \"UTF8\": 0x00", "column " + std::string(column.name));
  }
  if (!is_utf8(text)) {
    throw RestError(400, "22021", "invalid byte sequence for encoding \"UTF8\"", "column " + std::string(column.name));
  }
  return std::string(text);
}

// Whole doubles below 2^63 in magnitude become integers; anything else is refused.
std::int64_t whole_number(double d, const Column& column, std::string_view shown) {
  // The bound lies a little under 2^63 (about 9.223e18), so the cast below cannot overflow. 3.0
  // gives 3; 3.5 is refused.
  if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) >= 9.2e18) bad_input(column, shown);
  return static_cast<std::int64_t>(d);
}

}  // namespace

SqlValue value_from_json(const nlohmann::json& value, const Column& column) {
  // Null is accepted for every kind; whether the column may hold it is not checked here.
  if (value.is_null()) return nullptr;
  switch (column.kind) {
    case ColumnKind::json:
      return value.dump();
    case ColumnKind::text:
      if (value.is_string()) return checked_text(value.get_ref<const std::string&>(), column);
      if (value.is_object() || value.is_array()) return value.dump();
      return value.dump();  // numbers and booleans as their text, like a cast
    case ColumnKind::integer:
      if (value.is_number_integer()) {
        // is_number_integer() is also true for unsigned values, and reading 2^63 as int64 would
        // wrap to a negative number.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
          bad_input(column, value.dump());
        }
        return value.get<std::int64_t>();
      }
      if (value.is_number_float()) return whole_number(value.get<double>(), column, value.dump());
      // Stricter than the number path: the JSON number 12.0 gives 12, but the string "12.0" is
      // refused.
      if (value.is_string()) return value_from_filter_text(value.get<std::string>(), column);
      bad_input(column, value.dump());
    case ColumnKind::real:
      if (value.is_number()) return value.get<double>();
      if (value.is_string()) return value_from_filter_text(value.get<std::string>(), column);
      bad_input(column, value.dump());
    case ColumnKind::boolean:
      if (value.is_boolean()) return value.get<bool>();
      if (value.is_number_integer() && (value.get<std::int64_t>() == 0 || value.get<std::int64_t>() == 1)) {
        return value.get<std::int64_t>() == 1;
      }
      if (value.is_string()) return value_from_filter_text(value.get<std::string>(), column);
      bad_input(column, value.dump());
  }
  bad_input(column, value.dump());
}

SqlValue value_from_filter_text(std::string_view text, const Column& column) {
  switch (column.kind) {
    case ColumnKind::text:
      return checked_text(text, column);
    case ColumnKind::json:
      throw RestError(400, "42883", "operator does not exist: json = unknown",
                      "column " + std::string(column.name) + " holds JSON and cannot be filtered");
    case ColumnKind::integer: {
      std::int64_t v = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
      // from_chars skips no spaces and takes no plus sign, so " 5" and "+5" fail; "5x" fails the
      // end test, and overflow sets ec.
      if (ec != std::errc() || end != text.data() + text.size()) bad_input(column, text);
      return v;
    }
    case ColumnKind::real: {
      // from_chars for double is missing from g++ 12's library in some modes; strtod on a copy.
      std::string copy(text);
      char* end = nullptr;
      double d = std::strtod(copy.c_str(), &end);
      // The end test catches trailing text and an embedded NUL; isfinite refuses "nan" and
      // overflow such as "1e999".
      if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(d)) bad_input(column, text);
      return d;
    }
    case ColumnKind::boolean:
      if (text == "true" || text == "t" || text == "1") return true;
      if (text == "false" || text == "f" || text == "0") return false;
      bad_input(column, text);
  }
  bad_input(column, text);
}

}  // namespace brimvale::cloud
