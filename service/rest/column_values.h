#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "rest/table_catalog.h"
#include "storage/sql_value.h"

namespace brimvale::cloud {

// Converts the JSON of requests and the text of filters into stored values, by
// column kind. Mismatches throw RestError 400 "22P02", as a database would.
SqlValue value_from_json(const nlohmann::json& value, const Column& column);
SqlValue value_from_filter_text(std::string_view text, const Column& column);

}  // namespace brimvale::cloud
