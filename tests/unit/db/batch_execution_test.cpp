// Running a text of several statements one at a time.

#include "db_test_support.h"

namespace brimvale {
namespace {

// Each test gets its own in-memory database, so a table made by one test never shows up in
// another.
class BatchExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }
  void TearDown() override { sqlite3_close(db_); }

  // Answers SQLite's error text instead of a number when the query does not compile, so a missing
  // table shows its reason in the failed comparison. The table name is pasted into the SQL and
  // must be a plain identifier.
  std::string count(const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      return sqlite3_errmsg(db_);
    }
    sqlite3_step(stmt);
    std::string n = std::to_string(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return n;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(BatchExecutionTest, RunsEveryStatementAndIgnoresRows) {
  ASSERT_TRUE(execute_batch(db_,
                            "-- leading comment\n"
                            "CREATE TABLE t(x);;\n"
                            "SELECT 1; PRAGMA journal_mode;\n"
                            "INSERT INTO t VALUES (1), (2);\n"
                            "-- trailing comment\n   ")
                  .ok());
  EXPECT_EQ(count("t"), "2");
}

TEST_F(BatchExecutionTest, EmptyAndCommentOnlyTextsRunNothing) {
  for (const char* text : {"", "   \n", "-- only a comment", ";", " ; ;"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(execute_batch(db_, text).ok());
  }
}

TEST_F(BatchExecutionTest, CompileFailureNamesRemainingTextAndOffset) {
  auto result = execute_batch(db_, "CREATE TABLE t(x); SELEC 2; INSERT INTO t VALUES (1);");
  ASSERT_FALSE(result.ok());
  // The offset counts from the start of the remaining text, not of the whole batch: the leading
  // space puts SELEC at 1, though it is at 19 in the full string.
  EXPECT_EQ(result.error().message(), R"(near "SELEC": syntax error in  SELEC 2; INSERT INTO t VALUES (1); at offset 1)");
  EXPECT_EQ(count("t"), "0");  // the statement before it stays in effect; none after it ran
}

TEST_F(BatchExecutionTest, RunFailureStopsWithEngineMessageAndUndoesNothing) {
  auto result = execute_batch(db_,
                              "CREATE TABLE t(x NOT NULL); INSERT INTO t VALUES (1); "
                              "INSERT INTO t VALUES (NULL); INSERT INTO t VALUES (3);");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "NOT NULL constraint failed: t.x");
  // There is no surrounding transaction, so the row from the first INSERT stays and the one with 3
  // is never tried.
  EXPECT_EQ(count("t"), "1");
}

}  // namespace
}  // namespace brimvale
