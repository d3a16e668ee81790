/*
 * Copies SQLite's current message into an owned string, adding the SQL and byte offset for compile
 * errors.
 */
#include "db/engine_error.h"

#include <sqlite3.h>

namespace brimvale {

std::string engine_error_text(sqlite3* db) { return sqlite3_errmsg(db); }

std::string compile_error_text(sqlite3* db, std::string_view sql) {
  const int offset = sqlite3_error_offset(db);
  std::string text = sqlite3_errmsg(db);
  // Negative means no known position.
  if (offset < 0) return text;
  text += " in ";
  text += sql;
  text += " at offset ";
  text += std::to_string(offset);
  return text;
}

}  // namespace brimvale
