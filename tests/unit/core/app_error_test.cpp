/*
 * Pins the three text forms of an AppError: display puts a readable prefix before the message,
 * debug writes the kind's name around a quoted message, and to_json gives the display text as a
 * JSON string. Display leaves quotes in the message alone, while debug escapes them.
 */
#include "core/app_error.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(AppError, DisplayDebugAndJsonForms) {
  struct Case { AppError e; const char* display; const char* debug; };
  const Case cases[] = {
      {AppError::serial(""), "Serial error: ", "Serial(\"\")"},
      {AppError::database("Failed to create data dir: x"), "Database error: Failed to create data dir: x",
       "Database(\"Failed to create data dir: x\")"},
      {AppError(AppError::Kind::AiEngine, "m"), "AI engine error: m", "AiEngine(\"m\")"},
      {AppError(AppError::Kind::Io, "denied"), "IO error: denied", "Io(\"denied\")"},
      {AppError(AppError::Kind::Sqlite, "s"), "SQLite error: s", "Sqlite(\"s\")"},
      {AppError::import("a\"b"), "Import error: a\"b", "Import(\"a\\\"b\")"},
      {AppError::exporting("x"), "Export error: x", "Export(\"x\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    EXPECT_EQ(c.e.display(), c.display);
    EXPECT_EQ(c.e.debug(), c.debug);
  }
  // The whole display text, prefix included, becomes one JSON string with newline, quotes and
  // backslash escaped.
  EXPECT_EQ(AppError::serial("line\n\"q\"\\").to_json(), "\"Serial error: line\\n\\\"q\\\"\\\\\"");
}

}  // namespace
}  // namespace brimvale
