/*
 * Prepares the database in a fixed order: directory, path check, open, settings, migrations. Until
 * DatabaseState takes the connection, each failure after the open call closes it by hand;
 * afterwards the state's destructor does.
 */
#include "db/connection.h"

#include <string>
#include <system_error>

#include <sqlite3.h>

#include "db/batch_execution.h"
#include "db/migration_runner.h"
#include "core/os_error.h"

namespace brimvale {
namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

Result<std::shared_ptr<DatabaseState>> open_database(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return AppError::database("Failed to create data dir: " + os_error_text(ec.value()));

  const std::string path = (data_dir / "brimvale.db").string();
  // c_str() would end at the NUL and SQLite would open a different, shorter path.
  if (path.find('\0') != std::string::npos) {
    return AppError::database("Failed to open DB: the path holds a NUL byte: " + path);
  }
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The low byte is the primary code, so extended forms match too: 526 & 0xFF is 14,
    // SQLITE_CANTOPEN.
    if ((rc & 0xFF) == SQLITE_CANTOPEN) text += ": " + path;
    // A failed open can still leave a handle to release; its message was copied first.
    sqlite3_close_v2(db);
    return AppError::database("Failed to open DB: " + text);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (auto pragmas = execute_batch(db, "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON;"); !pragmas) {
    sqlite3_close_v2(db);
    return AppError::database("PRAGMA failed: " + pragmas.error().message());
  }

  auto state = std::make_shared<DatabaseState>(db);
  {
    // The inner block releases the lock before the state is returned or destroyed.
    auto guard = state->lock();
    if (auto migrated = apply_migrations(guard.connection(), kMigrations); !migrated) {
      return std::move(migrated).error();  // the state, and with it the connection, closes here
    }
  }
  return state;
}

}  // namespace brimvale
