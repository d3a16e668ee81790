#pragma once
// Bodies of the generic SQL commands. Each answers its JSON text.

#include <string>
#include <vector>

#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

class DatabaseState;

Result<std::string> db_query_command(QueryRequest request, DatabaseState& db);
Result<std::string> db_execute_command(ExecuteRequest request, DatabaseState& db);
Result<std::string> db_execute_batch_command(std::vector<ExecuteRequest> statements, DatabaseState& db);
Result<std::string> db_get_migrations_command();

}  // namespace brimvale
