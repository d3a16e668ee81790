#include "db/generic_sql.h"

#include <sqlite3.h>

#include "db/batch_execution.h"
#include "db/database_state.h"
#include "db/engine_error.h"
#include "db/prepared_statement.h"
#include "db/sql_parameters.h"
#include "core/utf8.h"

namespace brimvale {
namespace {

// Text the engine would store from a literal must read back; see column_value.
constexpr std::string_view kSqlNotUtf8 = "SQL text is not valid UTF-8";

AppError prefixed(std::string_view prefix, const AppError& cause) {
  return AppError::database(std::string(prefix) + cause.message());
}

// db_execute's steps 2 to 4 on a held connection; the error is the bare text.
Result<ExecuteResult> execute_one(sqlite3* db, std::string_view sql, const std::vector<nlohmann::json>& params) {
  auto values = json_to_sql_values(params);
  if (!values) return std::move(values).error();
  if (!is_valid_utf8(sql)) return AppError::database(std::string(kSqlNotUtf8));
  auto statement = PreparedStatement::prepare(db, sql);
  if (!statement) return std::move(statement).error();
  if (statement->empty()) return AppError::database("the SQL text holds no statement");
  if (auto bound = bind_sql_values(statement->get(), *values); !bound) return std::move(bound).error();
  const int rc = sqlite3_step(statement->get());
  if (rc == SQLITE_ROW) return AppError::database("Execute returned results - did you mean to call query?");
  if (rc != SQLITE_DONE) return AppError::database(engine_error_text(db));
  ExecuteResult result;
  result.rowsAffected = static_cast<std::uint64_t>(sqlite3_changes64(db));
  const sqlite3_int64 last_id = sqlite3_last_insert_rowid(db);
  if (last_id > 0) result.lastInsertId = last_id;
  return result;
}

// Leaves the batch's transaction and restores foreign keys; outcomes are
// ignored because the failure being reported comes first.
void abandon_transaction(sqlite3* db) {
  if (!sqlite3_get_autocommit(db)) (void)execute_batch(db, "ROLLBACK");
  (void)execute_batch(db, "PRAGMA foreign_keys=ON");
}

Result<std::vector<ExecuteResult>> run_in_transaction(sqlite3* db, const std::vector<ExecuteRequest>& statements) {
  std::vector<ExecuteResult> results;
  results.reserve(statements.size());
  for (const auto& request : statements) {
    auto result = execute_one(db, request.sql, request.params);
    if (!result) {
      AppError error = prefixed("Batch execute failed: ", result.error());
      abandon_transaction(db);
      return error;
    }
    results.push_back(*result);
  }
  if (auto commit = execute_batch(db, "COMMIT"); !commit) {
    AppError error = prefixed("COMMIT failed: ", commit.error());
    // A COMMIT refused as busy leaves the transaction open; left so, every
    // later command would write into it and never be committed.
    abandon_transaction(db);
    return error;
  }
  return results;
}

}  // namespace

Result<RowSet> run_query(DatabaseState& db, std::string_view sql, const std::vector<nlohmann::json>& params) {
  if (!is_valid_utf8(sql)) return AppError::database("Prepare failed: " + std::string(kSqlNotUtf8));
  auto guard = db.lock();
  sqlite3* connection = guard.connection();
  auto statement = PreparedStatement::prepare(connection, sql);
  if (!statement) return prefixed("Prepare failed: ", statement.error());
  RowSet rows(column_names_or_placeholder(statement->get()));
  auto values = json_to_sql_values(params);
  if (!values) return prefixed("Query failed: ", values.error());
  if (auto bound = bind_sql_values(statement->get(), *values); !bound) return prefixed("Query failed: ", bound.error());
  if (statement->empty()) return rows;
  for (;;) {
    const int rc = sqlite3_step(statement->get());
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return AppError::database("Query failed: " + engine_error_text(connection));
    rows.append_row(statement->get());
  }
  return rows;
}

Result<ExecuteResult> run_execute(DatabaseState& db, std::string_view sql,
                                  const std::vector<nlohmann::json>& params) {
  auto guard = db.lock();
  auto result = execute_one(guard.connection(), sql, params);
  if (!result) return prefixed("Execute failed: ", result.error());
  return result;
}

Result<std::vector<ExecuteResult>> run_execute_batch(DatabaseState& db,
                                                     const std::vector<ExecuteRequest>& statements) {
  auto guard = db.lock();
  sqlite3* connection = guard.connection();
  if (auto off = execute_batch(connection, "PRAGMA foreign_keys=OFF"); !off) {
    return prefixed("PRAGMA OFF failed: ", off.error());
  }
  if (auto begin = execute_batch(connection, "BEGIN"); !begin) {
    AppError error = prefixed("BEGIN failed: ", begin.error());
    // A transaction the page left open stays open: it is not ours to end.
    (void)execute_batch(connection, "PRAGMA foreign_keys=ON");
    return error;
  }
  try {
    auto outcome = run_in_transaction(connection, statements);
    if (outcome) (void)execute_batch(connection, "PRAGMA foreign_keys=ON");
    return outcome;
  } catch (...) {
    // A defect unwinding through here must not leave the transaction open.
    abandon_transaction(connection);
    throw;
  }
}

}  // namespace brimvale
