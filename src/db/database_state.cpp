#include "db/database_state.h"

#include <sqlite3.h>

namespace brimvale {

DatabaseState::DatabaseState(sqlite3* connection) : connection_(connection) {}

DatabaseState::~DatabaseState() {
  // Statements are never kept past a guard, so nothing keeps the close busy.
  sqlite3_close_v2(connection_);
}

DatabaseState::Guard DatabaseState::lock() { return Guard(mutex_, connection_); }

}  // namespace brimvale
