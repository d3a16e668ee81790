#pragma once
// The engine error text that follows the fixed prefix of every database
// failure. Read it right after the failing call: a later finalize, ROLLBACK
// or statement replaces the connection's message.

#include <string>
#include <string_view>

struct sqlite3;

namespace brimvale {

// The connection's current error message.
std::string engine_error_text(sqlite3* db);

// After a failed compile of `sql`: "{message} in {sql} at offset {n}" when the
// engine knows where the fault lies, otherwise the message alone.
std::string compile_error_text(sqlite3* db, std::string_view sql);

}  // namespace brimvale
