// db_query, db_execute and db_execute_batch below the command layer: value
// binding and reading, the failure texts, and the batch transaction.

#include <cmath>
#include <thread>

#include "db_test_support.h"

namespace brimvale {
namespace {

using nlohmann::json;
using testing::query_json;
using testing::TempDir;

// Every test works on its own copy of a fully migrated database. The helpers turn success and
// failure alike into one string, so a test can compare either outcome with a literal.
class GenericSqlTest : public ::testing::Test {
 protected:
  void SetUp() override { state_ = testing::open_fresh(dir_); }

  std::string execute_json(const std::string& sql, const std::vector<json>& params = {}) {
    auto result = run_execute(*state_, sql, params);
    return result ? serialize_execute_result(*result) : "error: " + result.error().message();
  }

  // A batch answers one array with an entry per statement, or a single error for the whole batch.
  std::string batch_json(const std::vector<ExecuteRequest>& statements) {
    auto results = run_execute_batch(*state_, statements);
    return results ? serialize_execute_results(*results) : "error: " + results.error().message();
  }

  // Read after batches to check that the setting, which a batch switches off while it runs, is
  // back at 1.
  std::string foreign_keys() { return query_json(*state_, "PRAGMA foreign_keys"); }

  // Declared before state_, so it is destroyed after it: the fixture lets go of the database
  // before its folder is removed.
  TempDir dir_;
  std::shared_ptr<DatabaseState> state_;
};

ExecuteRequest statement(std::string sql, std::vector<json> params = {}) {
  ExecuteRequest r;
  r.sql = std::move(sql);
  r.params = std::move(params);
  return r;
}

TEST_F(GenericSqlTest, ParametersBindByJsonKind) {
  struct Case {
    const char* param;  // JSON text, read as the page's arguments are
    const char* expected;
  };
  // Integers stay INTEGER up to 9223372036854775807, the largest signed 64-bit value SQLite can
  // hold; one more is bound as REAL and loses digits. Arrays and objects are bound as compact JSON
  // text, with object keys in sorted order, so {"b":1,"a":...} comes back with a first.
  const Case cases[] = {
      {"null", R"([{"t":"null","v":null}])"},
      {"true", R"([{"t":"integer","v":1}])"},
      {"false", R"([{"t":"integer","v":0}])"},
      {"42", R"([{"t":"integer","v":42}])"},
      {"-9223372036854775808", R"([{"t":"integer","v":-9223372036854775808}])"},
      {"9223372036854775807", R"([{"t":"integer","v":9223372036854775807}])"},
      {"9223372036854775808", R"([{"t":"real","v":9.223372036854776e18}])"},
      {"18446744073709551615", R"([{"t":"real","v":1.8446744073709552e19}])"},
      // Past 64 bits: the reader gives a double, bound as REAL.
      {"18446744073709551616", R"([{"t":"real","v":1.8446744073709552e19}])"},
      {"-9223372036854775809", R"([{"t":"real","v":-9.223372036854776e18}])"},
      {"1.0", R"([{"t":"real","v":1.0}])"},
      {"1e2", R"([{"t":"real","v":100.0}])"},
      {"0.1", R"([{"t":"real","v":0.1}])"},
      {R"("x")", R"([{"t":"text","v":"x"}])"},
      {R"("")", R"([{"t":"text","v":""}])"},
      {R"("h\u00e9 \u2615")", "[{\"t\":\"text\",\"v\":\"h\xC3\xA9 \xE2\x98\x95\"}]"},
      {"[true,null]", R"([{"t":"text","v":"[true,null]"}])"},
      {R"({"b":1,"a":[true,null]})", R"([{"t":"text","v":"{\"a\":[true,null],\"b\":1}"}])"},
      {R"({"f":1.0,"s":"q\"\\\n"})", R"([{"t":"text","v":"{\"f\":1.0,\"s\":\"q\\\"\\\\\\n\"}"}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    // ?1 appears twice but is one parameter, so a single value feeds both the type and the value
    // column.
    EXPECT_EQ(query_json(*state_, "SELECT typeof(?1) AS t, ?1 AS v", {json::parse(c.param)}), c.expected);
  }
}

TEST_F(GenericSqlTest, ColumnsReadByStoredType) {
  struct Case {
    const char* expr;
    const char* expected;
  };
  // 1e999 overflows to infinity, which JSON cannot express, so it reads as null, as does text that
  // is not valid UTF-8. Blobs are answered only as a note of their length, so their bytes cannot
  // be read back through a query.
  const Case cases[] = {
      {"1", R"([{"v":1}])"},
      {"2.0", R"([{"v":2.0}])"},
      {"1.5", R"([{"v":1.5}])"},
      {"1e999", R"([{"v":null}])"},
      {"-1e999", R"([{"v":null}])"},
      {"'text'", R"([{"v":"text"}])"},
      {"'q\"b\\' || char(10, 13, 9, 8, 12, 1, 31, 127) || 'caf\u00e9'", "[{\"v\":\"q\\\"b\\\\\\n\\r\\t\\b\\f\\u0001\\u001f\x7f" "caf\u00e9\"}]"},
      {"CAST(x'ff' AS TEXT)", R"([{"v":null}])"},
      {"x'010203'", R"([{"v":"[blob 3 bytes]"}])"},
      {"x''", R"([{"v":"[blob 0 bytes]"}])"},
      {"NULL", R"([{"v":null}])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expr);
    EXPECT_EQ(query_json(*state_, std::string("SELECT ") + c.expr + " AS v"), c.expected);
  }
}

// Moving the special character through all 20 positions covers the start, the end and each offset
// in between. The answer is parsed again, so the test checks the content and not the way the
// escape is written.
TEST_F(GenericSqlTest, LongTextsKeepEveryCharacterWhereverTheEscapeFalls) {
  for (std::size_t at = 0; at < 20; ++at) {
    for (const char special : {'"', '\\', '\n', '\x01'}) {
      std::string text(20, 'a');
      text[at] = special;
      SCOPED_TRACE(text);
      const auto rows = json::parse(query_json(*state_, "SELECT ?1 AS v", {text}));
      EXPECT_EQ(rows[0]["v"], text);
    }
  }
}

TEST_F(GenericSqlTest, RowObjectsAreKeyedByColumnNameInByteOrder) {
  EXPECT_EQ(query_json(*state_, "SELECT 2 AS b, 1 AS a"), R"([{"a":1,"b":2}])");
  // With two columns of the same name, the later one wins.
  EXPECT_EQ(query_json(*state_, "SELECT 1 AS a, 2 AS a"), R"([{"a":2}])");
  // Byte order puts B (0x42) before _ (0x5F) before a (0x61), whatever the order in the SELECT.
  EXPECT_EQ(query_json(*state_, "SELECT 1 AS B, 2 AS a, 3 AS _"), R"([{"B":1,"_":3,"a":2}])");
  EXPECT_EQ(query_json(*state_, "SELECT 1"), R"([{"1":1}])");
  EXPECT_EQ(query_json(*state_, "SELECT * FROM beans"), "[]");
  // Only the keys inside a row are sorted; the rows keep the order in which the query gave them.
  EXPECT_EQ(query_json(*state_, "SELECT value AS v FROM json_each('[3,1,2]')"), R"([{"v":3},{"v":1},{"v":2}])");
}

TEST_F(GenericSqlTest, QueryRunsOnlyTheFirstStatement) {
  EXPECT_EQ(query_json(*state_, "SELECT 1; DROP TABLE beans"), R"([{"1":1}])");
  // Would fail with a missing table if the DROP after the first semicolon had run.
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM beans"), R"([{"n":0}])");
  // A statement without columns still takes effect.
  EXPECT_EQ(query_json(*state_, "INSERT INTO beans (id, name, origin) VALUES ('b', 'n', 'o')"), "[]");
  EXPECT_EQ(query_json(*state_, "SELECT id FROM beans"), R"([{"id":"b"}])");
}

// The prefix tells the stage: "Prepare failed" when the SQL does not compile, "Query failed" when
// binding or stepping goes wrong.
TEST_F(GenericSqlTest, QueryFailureTexts) {
  struct Case {
    const char* sql;
    std::vector<json> params;
    const char* expected;
  };
  // The needed count is the highest parameter number, so ?5 alone needs 5. Empty SQL needs 0 and
  // still refuses a surplus value. In the last case abs(1) succeeds first, but the lowest 64-bit
  // integer has no positive counterpart, so the second row overflows and the first is not answered
  // either.
  const Case cases[] = {
      {"SELEC 1", {}, R"(error: Prepare failed: near "SELEC": syntax error in SELEC 1 at offset 0)"},
      {"SELECT * FROM missing", {}, "error: Prepare failed: no such table: missing"},
      {"SELECT ?1, ?2", {1, 2, 3}, "error: Query failed: Wrong number of parameters passed to query. Got 3, needed 2"},
      {"SELECT ?1, ?2", {1}, "error: Query failed: Wrong number of parameters passed to query. Got 1, needed 2"},
      {"SELECT ?5", {1}, "error: Query failed: Wrong number of parameters passed to query. Got 1, needed 5"},
      {"SELECT 1", {1}, "error: Query failed: Wrong number of parameters passed to query. Got 1, needed 0"},
      {"", {1}, "error: Query failed: Wrong number of parameters passed to query. Got 1, needed 0"},
      // A failure while stepping fails the whole query, also after some rows.
      {"SELECT abs(x) AS v FROM (SELECT 1 AS x UNION ALL SELECT -9223372036854775807 - 1)", {},
       "error: Query failed: integer overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(query_json(*state_, c.sql, c.params), c.expected);
  }
}

TEST_F(GenericSqlTest, NamedAndNumberedParametersBindByPosition) {
  // Named parameters are numbered by first appearance, not by name: :b takes the first value and
  // @a the second.
  EXPECT_EQ(query_json(*state_, "SELECT :b AS first, @a AS second", {"x", "y"}), R"([{"first":"x","second":"y"}])");
  EXPECT_EQ(query_json(*state_, "SELECT ?2 AS two, ?1 AS one", {"x", "y"}), R"([{"one":"x","two":"y"}])");
}

// The two calls differ on purpose-free text: a query over nothing has no rows and succeeds, while
// an execute with nothing to run is an error.
TEST_F(GenericSqlTest, EmptyOrCommentTextQueriesNothing) {
  EXPECT_EQ(query_json(*state_, ""), "[]");
  EXPECT_EQ(query_json(*state_, "-- nothing here"), "[]");
  EXPECT_EQ(execute_json(""), "error: Execute failed: the SQL text holds no statement");
  EXPECT_EQ(execute_json("/* only a comment */"), "error: Execute failed: the SQL text holds no statement");
}

// The steps build on each other, since both numbers belong to the connection: each expected answer
// depends on the statements run before it. Before the first insert the id is null, not 0.
TEST_F(GenericSqlTest, ExecuteReportsChangesAndLastInsertId) {
  // Nothing inserted yet on this connection.
  EXPECT_EQ(execute_json("UPDATE beans SET name = 'x' WHERE id = 'none'"), R"({"rowsAffected":0,"lastInsertId":null})");
  // The id column holds the text s1, yet the answer is 1, because lastInsertId is SQLite's rowid.
  EXPECT_EQ(execute_json("INSERT INTO roast_sessions (id, start_time) VALUES (?1, 't')", {"s1"}),
            R"({"rowsAffected":1,"lastInsertId":1})");
  // Two rows from one INSERT answer the rowid of the last one. The UPDATE that follows changes two
  // rows and leaves that id as it was.
  EXPECT_EQ(execute_json("INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s1', 1, 'a', 2), "
                         "('s1', 2, 'a', 3)"),
            R"({"rowsAffected":2,"lastInsertId":2})");
  EXPECT_EQ(execute_json("UPDATE roast_setpoints SET value = 9"), R"({"rowsAffected":2,"lastInsertId":2})");
  // A statement that changes no rows keeps the last change count.
  EXPECT_EQ(execute_json("CREATE TABLE scratch(x)"), R"({"rowsAffected":2,"lastInsertId":2})");
  // Only the first statement runs.
  EXPECT_EQ(execute_json("DELETE FROM roast_setpoints WHERE id = 1; DELETE FROM roast_setpoints"),
            R"({"rowsAffected":1,"lastInsertId":2})");
  // One of two rows is left, so the second DELETE in the text above did not run.
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM roast_setpoints"), R"([{"n":1}])");
}

TEST_F(GenericSqlTest, ExecuteFailureTexts) {
  struct Case {
    const char* sql;
    std::vector<json> params;
    const char* expected;
  };
  // Outside a batch foreign keys are enforced, so the trigger with an unknown profile is refused
  // here, while BatchRunsWithoutForeignKeys writes such a row. Compile errors also carry the
  // "Execute failed" prefix, unlike the separate "Prepare failed" of a query.
  const Case cases[] = {
      {"SELECT 1", {}, "error: Execute failed: Execute returned results - did you mean to call query?"},
      {"INSERT INTO beans (id) VALUES (?1)", {"b"}, "error: Execute failed: NOT NULL constraint failed: beans.name"},
      {"INSERT INTO beans (id, name, origin) VALUES (?1, 'n', 'o')", {},
       "error: Execute failed: Wrong number of parameters passed to query. Got 0, needed 1"},
      {"INSERT INTO profile_triggers (id, profile_id, name) VALUES ('t', 'no-profile', 'n')", {},
       "error: Execute failed: FOREIGN KEY constraint failed"},
      {"INSERT INTO nowhere VALUES (1)", {},
       "error: Execute failed: no such table: nowhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(execute_json(c.sql, c.params), c.expected);
  }
  // The INSERTs that failed must not leave a partial row.
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM beans"), R"([{"n":0}])");
}

TEST_F(GenericSqlTest, BadInputIsRefusedAndNothingIsWritten) {
  const std::string insert = "INSERT INTO beans (id, name, origin) VALUES (?1, ?2, 'o')";
  struct Case {
    std::vector<json> params;
    const char* expected;
  };
  // Parameters are counted from 1 in the messages. SQLite would turn a bound NaN into NULL without
  // a word, so it is refused by name instead. The check also reaches into arrays and object keys,
  // where one bad element refuses the whole parameter.
  const Case cases[] = {
      {{"b", std::nan("")}, "error: Execute failed: Parameter 2 is not a finite number"},
      {{"b", INFINITY}, "error: Execute failed: Parameter 2 is not a finite number"},
      {{"b", json::array({1, std::nan("")})}, "error: Execute failed: Parameter 2 is not a finite number"},
      {{"b\xff", "n"}, "error: Execute failed: Parameter 1 is not valid UTF-8"},
      {{"b", json{{"k\xc3", 1}}}, "error: Execute failed: Parameter 2 is not valid UTF-8"},
      {{"b", json::array({"\xed\xa0\x80"})}, "error: Execute failed: Parameter 2 is not valid UTF-8"},
      {{"b"}, "error: Execute failed: Wrong number of parameters passed to query. Got 1, needed 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(execute_json(insert, c.params), c.expected);
  }
  // Here the bad byte is in the SQL itself. A query reports this under "Prepare failed", the stage
  // where the text is first used.
  EXPECT_EQ(execute_json("INSERT INTO beans (id, name, origin) VALUES ('b', '\xff', 'o')"),
            "error: Execute failed: SQL text is not valid UTF-8");
  EXPECT_EQ(query_json(*state_, "SELECT '\xc0\xaf'"), "error: Prepare failed: SQL text is not valid UTF-8");
  EXPECT_EQ(query_json(*state_, "SELECT ?1", {std::nan("")}), "error: Query failed: Parameter 1 is not a finite number");
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM beans"), R"([{"n":0}])");
}

TEST_F(GenericSqlTest, BatchCommitsAllAndRestoresForeignKeys) {
  // An empty batch succeeds with an empty array and must leave foreign keys on as well.
  EXPECT_EQ(batch_json({}), "[]");
  EXPECT_EQ(foreign_keys(), R"([{"foreign_keys":1}])");
  // Rowids count per table, so the session and the setpoint both answer 1, and the UPDATE repeats
  // the id of the last insert.
  EXPECT_EQ(batch_json({statement("INSERT INTO roast_sessions (id, start_time) VALUES (?1, 't')", {"s1"}),
                        statement("INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s1', 1, 'a', 2)"),
                        statement("UPDATE roast_sessions SET notes = 'n'")}),
            R"([{"rowsAffected":1,"lastInsertId":1},{"rowsAffected":1,"lastInsertId":1},)"
            R"({"rowsAffected":1,"lastInsertId":1}])");
  EXPECT_EQ(foreign_keys(), R"([{"foreign_keys":1}])");
  EXPECT_EQ(query_json(*state_, "SELECT notes FROM roast_sessions"), R"([{"notes":"n"}])");
}

// The failing statement stands between two good ones: b1 has already been written and must be
// undone, and b3 must not run. All cases share one database, so a b1 left over from one case would
// spoil the next.
TEST_F(GenericSqlTest, BatchFailureRollsEverythingBack) {
  struct Case {
    ExecuteRequest failing;
    const char* expected;
  };
  const Case cases[] = {
      {statement("INSERT INTO beans (id) VALUES ('b2')"),
       "error: Batch execute failed: NOT NULL constraint failed: beans.name"},
      {statement("INSERT INTO beans (id, name, origin) VALUES (?1, 'n', 'o')"),
       "error: Batch execute failed: Wrong number of parameters passed to query. Got 0, needed 1"},
      {statement("SELECT 1"), "error: Batch execute failed: Execute returned results - did you mean to call query?"},
      {statement("INSERT INTO beans (id, name, origin) VALUES (?1, 'n', 'o')", {"\xff"}),
       "error: Batch execute failed: Parameter 1 is not valid UTF-8"},
      {statement("NOT SQL"), R"(error: Batch execute failed: near "NOT": syntax error in NOT SQL at offset 0)"},
      {statement(""), "error: Batch execute failed: the SQL text holds no statement"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(batch_json({statement("INSERT INTO beans (id, name, origin) VALUES ('b1', 'n', 'o')"), c.failing,
                          statement("INSERT INTO beans (id, name, origin) VALUES ('b3', 'n', 'o')")}),
              c.expected);
    EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM beans"), R"([{"n":0}])");
    // Foreign keys must come back on the failure path too, or later single statements would go
    // unchecked.
    EXPECT_EQ(foreign_keys(), R"([{"foreign_keys":1}])");
  }
}

TEST_F(GenericSqlTest, BatchRunsWithoutForeignKeys) {
  // Rows written inside a batch are not held to the keys, and deletions
  // inside a batch neither cascade nor set NULL.
  EXPECT_EQ(batch_json({statement("INSERT INTO profile_triggers (id, profile_id, name) VALUES ('t', 'none', 'n')")}),
            R"([{"rowsAffected":1,"lastInsertId":1}])");
  testing::exec(*state_, "INSERT INTO roast_sessions (id, start_time) VALUES ('s1', 't')");
  // Written with foreign keys enforced, so the session has to exist first. The batch then deletes
  // that session, and the setpoint stays behind.
  testing::exec(*state_, "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s1', 1, 'a', 2)");
  ASSERT_EQ(batch_json({statement("DELETE FROM roast_sessions")}), R"([{"rowsAffected":1,"lastInsertId":1}])");
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM roast_setpoints"), R"([{"n":1}])");
  // The orphaned trigger is still there: switching foreign keys back on does not check rows
  // already written.
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM profile_triggers"), R"([{"n":1}])");
  EXPECT_EQ(foreign_keys(), R"([{"foreign_keys":1}])");
}

// SQLite has no nested transactions, so the batch's own BEGIN is refused before its INSERT can
// run.
TEST_F(GenericSqlTest, BatchInsideATransactionThePageLeftOpen) {
  testing::exec(*state_, "BEGIN");
  EXPECT_EQ(batch_json({statement("INSERT INTO beans (id, name, origin) VALUES ('b', 'n', 'o')")}),
            "error: BEGIN failed: cannot start a transaction within a transaction");
  // The page's transaction is the page's to end.
  EXPECT_EQ(execute_json("ROLLBACK"), R"({"rowsAffected":0,"lastInsertId":null})");
  EXPECT_EQ(foreign_keys(), R"([{"foreign_keys":1}])");
}

// Queries on a connection see its own uncommitted rows, so SQLite's isolation does not help here.
// The reader must be kept out for the whole batch, which is why any count between 0 and 2000 is a
// failure.
TEST_F(GenericSqlTest, ConcurrentQueriesNeverSeeABatchHalfDone) {
  std::vector<ExecuteRequest> inserts;
  for (int i = 0; i < 2000; ++i) {
    // The session s does not exist; the rows are accepted because a batch runs without foreign
    // keys.
    inserts.push_back(statement("INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s', ?1, 'a', 0)",
                                {i}));
  }
  std::thread writer([&] { ASSERT_TRUE(run_execute_batch(*state_, inserts).ok()); });
  for (int i = 0; i < 200; ++i) {
    const std::string seen = query_json(*state_, "SELECT COUNT(*) AS n FROM roast_setpoints");
    // Either count is correct, depending on whether the read came before or after the batch.
    ASSERT_TRUE(seen == R"([{"n":0}])" || seen == R"([{"n":2000}])") << seen;
  }
  writer.join();
}

// COMMIT refused while another connection reads a rollback-journal file: the
// transaction stays open in the engine, and the batch must end it.
TEST(GenericSqlCommitTest, RefusedCommitIsRolledBackAndKeysRestored) {
  TempDir dir;
  sqlite3* writer = testing::open_raw(dir.db_file());
  testing::exec_raw(writer, "PRAGMA synchronous=FULL; CREATE TABLE t(x);");
  // With no waiting time a lock conflict is reported at once, so the test does not stall on the
  // reader's lock.
  sqlite3_busy_timeout(writer, 0);
  DatabaseState state(writer);

  sqlite3* reader = testing::open_raw(dir.db_file());
  sqlite3_stmt* read = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT * FROM t", -1, &read, nullptr), SQLITE_OK);
  testing::exec_raw(reader, "BEGIN");
  ASSERT_EQ(sqlite3_step(read), SQLITE_DONE);  // holds the shared lock until the reader's transaction ends

  // The INSERT can run beside a reader's shared lock, but COMMIT needs the file exclusively. That
  // is why the failure comes at COMMIT and not at the statement.
  auto result = run_execute_batch(state, {statement("INSERT INTO t VALUES (1)")});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "COMMIT failed: database is locked");
  {
    // The block ends the guard, and with it the lock, before the query below uses the same state.
    auto guard = state.lock();
    // Autocommit is 1 only when no transaction is open, so this shows that the batch rolled back.
    EXPECT_EQ(sqlite3_get_autocommit(guard.connection()), 1);
  }
  // SQLite ignores this setting inside a transaction, so the rollback has to come before foreign
  // keys are switched on again.
  EXPECT_EQ(testing::query_json(state, "PRAGMA foreign_keys"), R"([{"foreign_keys":1}])");

  // The statement is finalized first, because sqlite3_close refuses a connection that still has
  // one. The COMMIT then ends the reader's transaction and frees its shared lock, so the later
  // write can succeed.
  sqlite3_finalize(read);
  testing::exec_raw(reader, "COMMIT");
  sqlite3_close(reader);
  EXPECT_EQ(testing::query_json(state, "SELECT COUNT(*) AS n FROM t"), R"([{"n":0}])");
  // Later statements commit as usual.
  ASSERT_TRUE(run_execute(state, "INSERT INTO t VALUES (2)", {}).ok());
  // A separate connection sees only what was committed. Its count of 1 is the row with 2; the
  // refused row with 1 is gone.
  sqlite3* check = testing::open_raw(dir.db_file());
  sqlite3_stmt* count = nullptr;
  sqlite3_prepare_v2(check, "SELECT COUNT(*) FROM t", -1, &count, nullptr);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1);
  sqlite3_finalize(count);
  sqlite3_close(check);
}

}  // namespace
}  // namespace brimvale
