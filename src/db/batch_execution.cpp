#include "db/batch_execution.h"

#include <sqlite3.h>

#include "db/engine_error.h"
#include "db/prepared_statement.h"

namespace brimvale {

Result<void> execute_batch(sqlite3* db, std::string_view sql) {
  std::string_view rest = sql;
  while (!rest.empty()) {
    auto statement = PreparedStatement::prepare(db, rest);
    if (!statement) return std::move(statement).error();
    if (!statement->empty()) {
      const int rc = sqlite3_step(statement->get());
      if (rc != SQLITE_ROW && rc != SQLITE_DONE) return AppError::database(engine_error_text(db));
    }
    // An empty statement (a lone ";") still moves the tail on; no progress
    // means only white space or comments were left.
    const std::size_t consumed = statement->consumed();
    if (consumed == 0 || consumed >= rest.size()) break;
    rest.remove_prefix(consumed);
  }
  return {};
}

}  // namespace brimvale
