#pragma once
// Helpers shared by the database tests: a scratch folder, a connection at a
// chosen schema version, and JSON texts of queries.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "db/batch_execution.h"
#include "db/connection.h"
#include "db/database_state.h"
#include "db/generic_sql.h"
#include "db/migration_runner.h"
#include "db/migrations.h"

namespace brimvale::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-db-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path db_file() const { return path_ / "brimvale.db"; }

 private:
  std::filesystem::path path_;
};

// A raw connection to `file` with foreign keys on, as the application sets it.
inline sqlite3* open_raw(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.string().c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  sqlite3_extended_result_codes(db, 1);
  // No sync per commit: these files only need to outlive the test, not a crash.
  (void)execute_batch(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=OFF;");
  return db;
}

// Applies the first `count` migrations of the real list.
inline void migrate_to(sqlite3* db, std::size_t count) {
  auto done = apply_migrations(db, std::span<const Migration>(kMigrations).first(count));
  if (!done) throw std::runtime_error(done.error().message());
}

inline void exec_raw(sqlite3* db, const std::string& sql) {
  auto done = execute_batch(db, sql);
  if (!done) throw std::runtime_error(done.error().message() + " running " + sql);
}

inline std::shared_ptr<DatabaseState> open_database_in(const TempDir& dir) {
  auto db = open_database(dir.path());
  if (!db) throw std::runtime_error(db.error().message());
  return std::move(db).value();
}

// A fully migrated file, opened through open_database. The migrations run
// once per test program without syncs (each entry commits on its own, and a
// sync per commit is most of a fresh start's time); later calls start from a
// copy of that file.
inline std::shared_ptr<DatabaseState> open_fresh(const TempDir& dir) {
  static TempDir template_dir;
  static const bool built = [] {
    sqlite3* db = open_raw(template_dir.db_file());
    migrate_to(db, kMigrations.size());
    sqlite3_close(db);
    return true;
  }();
  (void)built;
  std::filesystem::copy_file(template_dir.db_file(), dir.db_file());
  return open_database_in(dir);
}

// The JSON text db_query would answer, or the failure's message.
inline std::string query_json(DatabaseState& db, const std::string& sql,
                              const std::vector<nlohmann::json>& params = {}) {
  auto rows = run_query(db, sql, params);
  return rows ? rows->to_json() : "error: " + rows.error().message();
}

inline void exec(DatabaseState& db, const std::string& sql, const std::vector<nlohmann::json>& params = {}) {
  auto done = run_execute(db, sql, params);
  if (!done) throw std::runtime_error(done.error().message() + " running " + sql);
}

}  // namespace brimvale::testing
