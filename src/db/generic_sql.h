#pragma once
// The statements of the generic SQL commands, each run under the lock of
// DatabaseState. Failure texts are whole messages of Database errors.

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "db/execute_result.h"
#include "db/sql_rows.h"
#include "ipc/request_records.h"

namespace brimvale {

class DatabaseState;

// Compiles the first statement of `sql` (the rest is ignored), binds
// `params` and steps it to the end.
// Failures: "Prepare failed: {}" (also for SQL text that is not valid
// UTF-8), "Query failed: {}" (parameters, or a failure while stepping: no
// partial row list is answered).
Result<RowSet> run_query(DatabaseState& db, std::string_view sql, const std::vector<nlohmann::json>& params);

// Runs the first statement of `sql` once. Failure: "Execute failed: {}".
Result<ExecuteResult> run_execute(DatabaseState& db, std::string_view sql,
                                  const std::vector<nlohmann::json>& params);

// Runs the statements in one transaction with foreign keys off around it:
//   PRAGMA foreign_keys=OFF, BEGIN, each statement, COMMIT, PRAGMA foreign_keys=ON
// The first failing statement rolls the whole list back. Whatever happens
// after BEGIN succeeded, no transaction of ours is left open and foreign keys
// are switched back on. Failures: "PRAGMA OFF failed: {}", "BEGIN failed: {}",
// "Batch execute failed: {}", "COMMIT failed: {}".
Result<std::vector<ExecuteResult>> run_execute_batch(DatabaseState& db,
                                                     const std::vector<ExecuteRequest>& statements);

}  // namespace brimvale
