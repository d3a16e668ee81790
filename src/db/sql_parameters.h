#pragma once
// JSON parameters of the generic SQL commands turned into SQL values and
// bound by position (element 1 to parameter 1, whatever the SQL calls it).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

struct sqlite3_stmt;

namespace brimvale {

// NULL, INTEGER, REAL or TEXT.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// null -> NULL; true/false -> 1/0; an integer in the signed 64-bit range ->
// INTEGER; any other number -> REAL as read (an unsigned integer past the
// signed range becomes the nearest double); a string -> TEXT; an array or
// object -> TEXT of its compact JSON (members in byte order of their names).
// Refused (Database error): a string anywhere in the value that is not valid
// UTF-8 ("Parameter {} is not valid UTF-8") and a number that is not finite
// ("Parameter {} is not a finite number"); `position` counts from 1. JSON
// text carries neither, so only a faulty caller meets these.
Result<SqlValue> json_to_sql_value(const nlohmann::json& value, std::size_t position);

Result<std::vector<SqlValue>> json_to_sql_values(const std::vector<nlohmann::json>& params);

// Binds values[i] to parameter i + 1. The count must equal the statement's
// parameter count (its highest index), otherwise
// "Wrong number of parameters passed to query. Got {}, needed {}". A statement
// that is null (empty text) has no parameters. Text is bound without a copy:
// `values` must outlive the statement's use. Other failures: the engine error
// text.
Result<void> bind_sql_values(sqlite3_stmt* stmt, const std::vector<SqlValue>& values);

}  // namespace brimvale
