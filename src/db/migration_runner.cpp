/*
 * Walks the given list once, in order, and asks schema_migrations about each version before
 * running its SQL. A version that is found is skipped; otherwise apply_entry runs the text and
 * record_version inside one transaction, so the schema change and its row appear together or not
 * at all. The first error ends the walk and is returned, while entries committed before it stay.
 * The connection must have no open transaction on entry, because BEGIN would fail.
 */
#include "db/migration_runner.h"

#include <string>

#include <sqlite3.h>

#include "db/batch_execution.h"
#include "db/engine_error.h"
#include "db/prepared_statement.h"

namespace brimvale {
namespace {

// is_applied queries this table, so it has to exist before the first entry runs; the IF NOT EXISTS
// copy in 001 then leaves it alone.
constexpr std::string_view kCreateTable =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    "version TEXT PRIMARY KEY, "
    "applied_at TEXT NOT NULL DEFAULT (datetime('now')))";

// COUNT(*) gives one row even for an unknown version, so a step result other than SQLITE_ROW is an
// error, not a "no".
Result<bool> is_applied(sqlite3* db, std::string_view version) {
  auto statement = PreparedStatement::prepare(db, "SELECT COUNT(*) FROM schema_migrations WHERE version = ?1");
  if (!statement) return std::move(statement).error();
  sqlite3_stmt* stmt = statement->get();
  // SQLITE_STATIC makes the engine keep the pointer without copying, so the version text must
  // outlive the statement.
  if (sqlite3_bind_text(stmt, 1, version.data(), static_cast<int>(version.size()), SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_step(stmt) != SQLITE_ROW) {
    return AppError::database(engine_error_text(db));
  }
  return sqlite3_column_int64(stmt, 0) > 0;
}

Result<void> record_version(sqlite3* db, std::string_view version) {
  auto statement = PreparedStatement::prepare(db, "INSERT INTO schema_migrations (version) VALUES (?1)");
  if (!statement) return std::move(statement).error();
  sqlite3_stmt* stmt = statement->get();
  if (sqlite3_bind_text(stmt, 1, version.data(), static_cast<int>(version.size()), SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_step(stmt) != SQLITE_DONE) {
    return AppError::database(engine_error_text(db));
  }
  return {};
}

AppError migration_failed(std::string_view version, const AppError& cause) {
  return AppError::database("Migration " + std::string(version) + " failed: " + cause.message());
}

// Ends an entry that failed after BEGIN. Outcomes are ignored: the failure
// being reported matters more, and a ROLLBACK without a transaction is a no-op.
void abandon_entry(sqlite3* db) {
  // The rollback comes first because the engine ignores a foreign_keys change while a transaction
  // is open.
  if (!sqlite3_get_autocommit(db)) (void)execute_batch(db, "ROLLBACK");
  (void)execute_batch(db, "PRAGMA foreign_keys=ON");
}

Result<void> apply_entry(sqlite3* db, const Migration& migration) {
  if (auto off = execute_batch(db, "PRAGMA foreign_keys=OFF"); !off) return migration_failed(migration.version, off.error());
  if (auto begin = execute_batch(db, "BEGIN"); !begin) {
    AppError error = migration_failed(migration.version, begin.error());
    abandon_entry(db);
    return error;
  }
  if (auto run = execute_batch(db, migration.sql); !run) {
    AppError error = migration_failed(migration.version, run.error());
    abandon_entry(db);
    return error;
  }
  if (auto recorded = record_version(db, migration.version); !recorded) {
    AppError error = recorded.error();
    abandon_entry(db);
    return error;
  }
  if (auto commit = execute_batch(db, "COMMIT"); !commit) {
    AppError error = migration_failed(migration.version, commit.error());
    abandon_entry(db);
    return error;
  }
  // The entry is already committed and recorded here, so a failure stops the run but a later run
  // skips this entry.
  if (auto on = execute_batch(db, "PRAGMA foreign_keys=ON"); !on) {
    return AppError::database("PRAGMA failed: " + on.error().message());
  }
  return {};
}

}  // namespace

Result<void> apply_migrations(sqlite3* db, std::span<const Migration> migrations) {
  if (auto created = execute_batch(db, kCreateTable); !created) return created;
  for (const Migration& migration : migrations) {
    auto applied = is_applied(db, migration.version);
    if (!applied) {
      return AppError::database("Migration " + std::string(migration.version) +
                                " check failed: " + applied.error().message());
    }
    if (*applied) continue;
    if (auto done = apply_entry(db, migration); !done) return done;
  }
  return {};
}

}  // namespace brimvale
