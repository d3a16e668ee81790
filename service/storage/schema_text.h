#pragma once

#include <string_view>

namespace brimvale::cloud {

// The schema files service/schema/*.sql, compiled in.
extern const std::string_view sqlite_schema_sql;
extern const std::string_view postgres_schema_sql;

}  // namespace brimvale::cloud
