// The migration runner: each entry is all or nothing, a failed check stops
// the start, and open_database reports its failures with their texts.

#include <fstream>

#include "db_test_support.h"

namespace brimvale {
namespace {

using testing::TempDir;

// Failures come back as the returned text, so a bad query shows SQLite's message in the EXPECT_EQ
// output. A missing row reads "no row" and a SQL NULL reads "NULL", which keeps both apart from an
// empty string.
std::string scalar(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return sqlite3_errmsg(db);
  std::string value = "no row";
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
    // value first.
    value = text ? reinterpret_cast<const char*>(text) : "NULL";
  }
  sqlite3_finalize(stmt);
  return value;
}

// The inner SELECT sorts the names before they are joined. Triggers are listed with the tables, so
// one left behind by a rolled-back entry shows up too; indexes are not listed.
std::string tables(sqlite3* db) {
  return scalar(db,
                "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master "
                "WHERE type IN ('table', 'trigger') ORDER BY name)");
}

class MigrationRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override { db_ = testing::open_raw(dir_.db_file()); }
  void TearDown() override { sqlite3_close(db_); }

  TempDir dir_;
  sqlite3* db_ = nullptr;
};

TEST_F(MigrationRunnerTest, FailedEntryLeavesFileAsItWasAndLaterRunAppliesIt) {
  // 002_b fails at its third statement, when table b and one row in a already exist. Both must
  // vanish, while 001_a, committed on its own, stays recorded.
  const Migration broken[] = {
      {"001_a", "CREATE TABLE a(x NOT NULL);"},
      {"002_b", "CREATE TABLE b(y); INSERT INTO a VALUES (1); INSERT INTO a VALUES (NULL); CREATE TABLE c(z);"},
  };
  auto result = apply_migrations(db_, broken);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind(), AppError::Kind::Database);
  EXPECT_EQ(result.error().message(), "Migration 002_b failed: NOT NULL constraint failed: a.x");
  EXPECT_EQ(tables(db_), "a,schema_migrations");  // b was created, then rolled back
  EXPECT_EQ(scalar(db_, "SELECT COUNT(*) FROM a"), "0");
  EXPECT_EQ(scalar(db_, "SELECT group_concat(version) FROM schema_migrations"), "001_a");
  EXPECT_EQ(scalar(db_, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1);

  // 001_a is passed again unchanged. Running it twice would fail because table a exists, so
  // success shows that recorded entries are skipped. The two rows in a both come from this run.
  const Migration fixed[] = {
      broken[0],
      {"002_b", "CREATE TABLE b(y); INSERT INTO a VALUES (1); INSERT INTO a VALUES (2); CREATE TABLE c(z);"},
  };
  ASSERT_TRUE(apply_migrations(db_, fixed).ok());
  EXPECT_EQ(tables(db_), "a,b,c,schema_migrations");
  EXPECT_EQ(scalar(db_, "SELECT COUNT(*) FROM a"), "2");
  EXPECT_EQ(scalar(db_, "SELECT group_concat(version) FROM schema_migrations"), "001_a,002_b");
}

TEST_F(MigrationRunnerTest, CompileFailureCarriesTextAndOffset) {
  const Migration broken[] = {{"001_a", "CREATE TABLE a(x);\nCREATE TABEL b(y);"}};
  auto result = apply_migrations(db_, broken);
  ASSERT_FALSE(result.ok());
  // The quoted SQL starts at the statement that failed, including the newline before it. Offset 8
  // counts from there: the newline is 0, CREATE takes 1 to 6, the space is 7 and TABEL starts at
  // 8.
  EXPECT_EQ(result.error().message(),
            "Migration 001_a failed: near \"TABEL\": syntax error in \nCREATE TABEL b(y); at offset 8");
  EXPECT_EQ(tables(db_), "schema_migrations");
}

TEST_F(MigrationRunnerTest, FailedRecordingRollsTheEntryBack) {
  // The entry's own SQL succeeds; its trigger then refuses the row that would record 001_a. This
  // is the one failure here whose message has no "Migration 001_a" prefix.
  const Migration refuses_record[] = {
      {"001_a",
       "CREATE TABLE a(x); CREATE TRIGGER no_record BEFORE INSERT ON schema_migrations "
       "BEGIN SELECT RAISE(ABORT, 'recording refused'); END;"},
  };
  auto result = apply_migrations(db_, refuses_record);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "recording refused");
  EXPECT_EQ(tables(db_), "schema_migrations");
  EXPECT_EQ(scalar(db_, "PRAGMA foreign_keys"), "1");
}

TEST_F(MigrationRunnerTest, FailedCheckStopsWithoutRunningAnything) {
  // A schema_migrations the check cannot read: running entries again could
  // destroy data, so the run stops.
  testing::exec_raw(db_, "CREATE TABLE schema_migrations (name TEXT)");
  const Migration list[] = {{"001_a", "CREATE TABLE a(x);"}};
  auto result = apply_migrations(db_, list);
  ASSERT_FALSE(result.ok());
  // Offset 45 is where the word version starts in the quoted SELECT, the column this table lacks.
  EXPECT_EQ(result.error().message(),
            "Migration 001_a check failed: no such column: version in "
            "SELECT COUNT(*) FROM schema_migrations WHERE version = ?1 at offset 45");
  EXPECT_EQ(tables(db_), "schema_migrations");
}

TEST_F(MigrationRunnerTest, RebuildOfAParentTableKeepsChildRows) {
  // Foreign keys are off around every entry, so dropping the old parent
  // deletes nothing that refers to it.
  testing::exec_raw(db_,
                    "CREATE TABLE parent(id TEXT PRIMARY KEY);"
                    "CREATE TABLE child(pid TEXT REFERENCES parent(id) ON DELETE CASCADE);"
                    "INSERT INTO parent VALUES ('p'); INSERT INTO child VALUES ('p');");
  const Migration rebuild[] = {
      {"001_rebuild",
       "CREATE TABLE parent_new(id TEXT PRIMARY KEY, extra TEXT); INSERT INTO parent_new (id) SELECT id FROM parent;"
       "DROP TABLE parent; ALTER TABLE parent_new RENAME TO parent;"},
  };
  // With foreign keys on, DROP TABLE deletes the parent's rows first and the cascade would leave
  // child with 0 rows.
  ASSERT_TRUE(apply_migrations(db_, rebuild).ok());
  EXPECT_EQ(scalar(db_, "SELECT COUNT(*) FROM child"), "1");
  EXPECT_EQ(scalar(db_, "SELECT COUNT(*) FROM pragma_foreign_key_check"), "0");
}

TEST(OpenDatabaseTest, FolderThatCannotBeCreated) {
  TempDir dir;
  std::ofstream(dir.path() / "plain-file") << "x";
  auto result = open_database(dir.path() / "plain-file" / "data");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to create data dir: Not a directory (os error 20)");
}

TEST(OpenDatabaseTest, FileThatCannotBeOpenedNamesThePath) {
  TempDir dir;
  // A directory in the place of the database file lets the folder step succeed and makes the open
  // itself fail.
  std::filesystem::create_directory(dir.db_file());
  auto result = open_database(dir.path());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "Failed to open DB: unable to open database file: " + dir.db_file().string());
}

TEST(OpenDatabaseTest, FailedMigrationAbortsAndLeavesTheFileAsItWas) {
  TempDir dir;
  {
    sqlite3* raw = testing::open_raw(dir.db_file());
    // A roast_sessions that 001 leaves alone (it exists) but cannot index.
    testing::exec_raw(raw, "CREATE TABLE roast_sessions (id TEXT PRIMARY KEY)");
    sqlite3_close(raw);
  }
  auto result = open_database(dir.path());
  ASSERT_FALSE(result.ok());
  // The message quotes everything still to run, so this text changes whenever the tail of 001
  // does. Offset 65 is the bean_id inside the first index's parentheses, counted from the two
  // leading newlines.
  EXPECT_EQ(result.error().message(),
            "Migration 001_initial_schema failed: no such column: bean_id in \n\n"
            "CREATE INDEX IF NOT EXISTS idx_sessions_bean ON roast_sessions(bean_id);\n"
            "CREATE INDEX IF NOT EXISTS idx_sessions_roaster ON roast_sessions(roaster_id);\n"
            "CREATE INDEX IF NOT EXISTS idx_sessions_start ON roast_sessions(start_time);\n"
            "CREATE INDEX IF NOT EXISTS idx_data_points_session ON roast_data_points(session_id);\n"
            "CREATE INDEX IF NOT EXISTS idx_data_points_timestamp ON roast_data_points(session_id, timestamp);\n"
            " at offset 65");
  sqlite3* raw = testing::open_raw(dir.db_file());
  // The other tables 001 had created are rolled back. schema_migrations stays, but empty, because
  // it is set up outside the entry's transaction.
  EXPECT_EQ(tables(raw), "roast_sessions,schema_migrations");
  EXPECT_EQ(scalar(raw, "SELECT COUNT(*) FROM schema_migrations"), "0");
  sqlite3_close(raw);
}

}  // namespace
}  // namespace brimvale
