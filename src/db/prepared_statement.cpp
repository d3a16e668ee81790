/*
 * Compiles SQL text into a move-only owner, so that one object at a time is responsible for
 * finalising a statement.
 */
#include "db/prepared_statement.h"

#include <climits>

#include <sqlite3.h>

#include "db/engine_error.h"

namespace brimvale {

Result<PreparedStatement> PreparedStatement::prepare(sqlite3* db, std::string_view sql) {
  // The engine takes the length as an int; longer texts exceed its own
  // statement-length limit anyway.
  if (sql.size() > static_cast<std::size_t>(INT_MAX)) return AppError::database("statement too long");
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt, &tail);
  if (rc != SQLITE_OK) {
    std::string text = compile_error_text(db, sql);
    // A failed compile leaves stmt null, and finalising null does nothing.
    sqlite3_finalize(stmt);
    return AppError::database(std::move(text));
  }
  // For "SELECT 1; SELECT 2" this is 9, semicolon included: the offset where the next statement's
  // text begins.
  const std::size_t consumed = tail ? static_cast<std::size_t>(tail - sql.data()) : sql.size();
  return PreparedStatement(stmt, consumed);
}

PreparedStatement::PreparedStatement(PreparedStatement&& other) noexcept
    : stmt_(other.stmt_), consumed_(other.consumed_) {
  // Without this both destructors would finalise the same statement.
  other.stmt_ = nullptr;
}

PreparedStatement::~PreparedStatement() { sqlite3_finalize(stmt_); }

}  // namespace brimvale
