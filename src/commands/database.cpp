/*
 * Runs the caller's SQL through the run_* helpers, hands a failure on unchanged and turns a
 * success into JSON text. The migrations list takes no database and no lock, as it is written from
 * the kMigrations table alone.
 */
#include "commands/database.h"

#include "db/generic_sql.h"
#include "db/migrations.h"
#include "ipc/json_writer.h"

namespace brimvale {

// Each body runs its SQL under the lock (inside run_*) and writes the reply
// after the lock is released.

Result<std::string> db_query_command(QueryRequest request, DatabaseState& db) {
  auto rows = run_query(db, request.sql, request.params);
  if (!rows) return std::move(rows).error();
  return rows->to_json();
}

Result<std::string> db_execute_command(ExecuteRequest request, DatabaseState& db) {
  auto result = run_execute(db, request.sql, request.params);
  if (!result) return std::move(result).error();
  return serialize_execute_result(*result);
}

Result<std::string> db_execute_batch_command(std::vector<ExecuteRequest> statements, DatabaseState& db) {
  auto results = run_execute_batch(db, statements);
  if (!results) return std::move(results).error();
  return serialize_execute_results(*results);
}

Result<std::string> db_get_migrations_command() {
  JsonWriter w;
  w.begin_array();
  // Each migration becomes a pair, so the reply reads [[version, sql], ...] in table order; an
  // empty table would give [].
  for (const Migration& m : kMigrations) {
    w.begin_array();
    w.value(m.version);
    w.value(m.sql);
    w.end_array();
  }
  w.end_array();
  return w.take();
}

}  // namespace brimvale
