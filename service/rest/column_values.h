#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "rest/table_catalog.h"
#include "storage/sql_value.h"

namespace brimvale::cloud {

// Converts between the JSON of requests and responses and stored values, by
// column kind. Mismatches throw RestError 400 "22P02", as a database would.
SqlValue value_from_json(const nlohmann::json& value, const Column& column);
SqlValue value_from_filter_text(std::string_view text, const Column& column);
nlohmann::ordered_json value_to_json(const SqlValue& value, const Column& column);

}  // namespace brimvale::cloud
