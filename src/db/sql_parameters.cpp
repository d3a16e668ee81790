/*
 * Turns JSON parameters into SQL values and binds them to a compiled statement. A JSON value is
 * first searched to its full depth for bad text and bad numbers, then mapped by its type; the list
 * form stops at the first refusal. Binding also serves callers that build their SQL values
 * directly, and it must come before the statement's first step.
 */
#include "db/sql_parameters.h"

#include <cmath>
#include <limits>

#include <sqlite3.h>

#include "db/engine_error.h"
#include "ipc/json_writer.h"
#include "core/utf8.h"

namespace brimvale {
namespace {

// True when a string anywhere in the value (object keys included) is not
// valid UTF-8.
bool has_bad_string(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      return !is_valid_utf8(value.get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      for (const auto& element : value)
        if (has_bad_string(element)) return true;
      return false;
    case nlohmann::json::value_t::object:
      // Keys are tested as well, because they become part of the JSON text stored for an object.
      for (const auto& [key, member] : value.items())
        if (!is_valid_utf8(key) || has_bad_string(member)) return true;
      return false;
    default:
      return false;
  }
}

// True when a float anywhere in the value is NaN or infinite.
bool has_bad_number(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::number_float:
      return !std::isfinite(value.get<double>());
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      // Iterating an object yields its member values, so one loop serves arrays and objects.
      for (const auto& element : value)
        if (has_bad_number(element)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace

Result<SqlValue> json_to_sql_value(const nlohmann::json& value, std::size_t position) {
  using T = nlohmann::json::value_t;
  // Both searches cover nested values, so a single bad element refuses the whole array or object
  // under its parameter number.
  if (has_bad_string(value)) {
    return AppError::database("Parameter " + std::to_string(position) + " is not valid UTF-8");
  }
  if (has_bad_number(value)) {
    return AppError::database("Parameter " + std::to_string(position) + " is not a finite number");
  }
  switch (value.type()) {
    case T::boolean:
      return SqlValue(std::int64_t{value.get<bool>() ? 1 : 0});
    case T::number_integer:
      return SqlValue(value.get<std::int64_t>());
    case T::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // 9223372036854775807 still fits and stays an INTEGER; 9223372036854775808 is one too many
      // and becomes a REAL.
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return SqlValue(static_cast<std::int64_t>(u));
      }
      return SqlValue(static_cast<double>(u));
    }
    case T::number_float:
      return SqlValue(value.get<double>());
    case T::string:
      return SqlValue(value.get<std::string>());
    case T::array:
    case T::object:
      return SqlValue(to_json_text(value));
    // JSON null arrives here and becomes NULL.
    default:
      return SqlValue(std::monostate{});
  }
}

Result<std::vector<SqlValue>> json_to_sql_values(const std::vector<nlohmann::json>& params) {
  std::vector<SqlValue> values;
  values.reserve(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Positions count from 1, so a refusal of params[0] names parameter 1.
    auto value = json_to_sql_value(params[i], i + 1);
    if (!value) return std::move(value).error();
    values.push_back(std::move(value).value());
  }
  return values;
}

Result<void> bind_sql_values(sqlite3_stmt* stmt, const std::vector<SqlValue>& values) {
  // The count is the highest parameter index: a text using ?1 twice needs one value, while one
  // using only ?3 needs three.
  const int needed = stmt ? sqlite3_bind_parameter_count(stmt) : 0;
  if (values.size() != static_cast<std::size_t>(needed)) {
    return AppError::database("Wrong number of parameters passed to query. Got " + std::to_string(values.size()) +
                              ", needed " + std::to_string(needed));
  }
  for (int i = 0; i < needed; ++i) {
    const SqlValue& value = values[static_cast<std::size_t>(i)];
    int rc = SQLITE_OK;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt, i + 1, *integer);
    } else if (const auto* real = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt, i + 1, *real);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      // SQLITE_STATIC makes the engine keep this pointer, so changing or freeing the string before
      // the statement is done would leave it reading dead memory. The size is passed, so zero
      // bytes inside the text are kept.
      rc = sqlite3_bind_text64(stmt, i + 1, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(stmt, i + 1);
    }
    // Parameters before the failing one stay bound, so the statement should be dropped and not
    // stepped.
    if (rc != SQLITE_OK) return AppError::database(engine_error_text(sqlite3_db_handle(stmt)));
  }
  return {};
}

}  // namespace brimvale
