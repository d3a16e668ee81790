#pragma once
// Running a text of several statements: the connection PRAGMAs, a migration,
// the fixed statements around a batch transaction.

#include <string_view>

#include "core/result.h"

struct sqlite3;

namespace brimvale {

// Compiles the text one statement at a time from its beginning; each statement
// is stepped once (a row it yields is ignored) and finalised before the next
// is compiled. White space or comments after the last statement end the run.
// The first statement that fails to compile or run ends it with the engine
// error text as a Database error (compile form: the remaining text from the
// failing statement on, and the offset within it); nothing is undone.
Result<void> execute_batch(sqlite3* db, std::string_view sql);

}  // namespace brimvale
