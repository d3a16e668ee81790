/*
 * Implements Storage on one SQLite connection. Opening a file configures the connection, runs the
 * schema text and then the migrations before the storage is handed out. transact() holds the
 * mutex, brackets the work with BEGIN and COMMIT or ROLLBACK, and lends it a transaction that
 * draws prepared statements from a cache outliving it. Parameters are bound by position, rows are
 * converted cell by cell, and engine errors surface as StorageError.
 */
#include "storage/sqlite_storage.h"

#include <mutex>
#include <unordered_map>

#include <sqlite3.h>

#include "storage/schema_migrations.h"
#include "storage/schema_text.h"

namespace brimvale::cloud {

namespace {

// Needs the extended code: the primary one is the same SQLITE_CONSTRAINT for a duplicate key and a
// missing value. A code with no case here, such as a foreign key violation or a busy database,
// becomes XX000.
std::string sqlstate_of(int extended_code) {
  switch (extended_code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return "23505";
    case SQLITE_CONSTRAINT_NOTNULL:
      return "23502";
    case SQLITE_CONSTRAINT_CHECK:
      return "23514";
    default:
      return "XX000";
  }
}

// Prepared statements by SQL text. The service's statements repeat (the same
// request shapes over and over), so preparing each once saves most of the
// engine's work per request. Bounded: past the limit it starts afresh.
class StatementCache {
 public:
  explicit StatementCache(sqlite3* db) : db_(db) {}
  ~StatementCache() { clear(); }

  // Returns null when the SQL does not compile, leaving the error on the connection for fail().
  // The cache keeps ownership, and a pointer lasts only until a clear: with 256 texts stored, the
  // next new one finalizes them all before it is prepared.
  sqlite3_stmt* get(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    if (statements_.size() >= max_statements) clear();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK) {
      return nullptr;
    }
    statements_.emplace(sql, stmt);
    return stmt;
  }

 private:
  static constexpr std::size_t max_statements = 256;
  void clear() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    statements_.clear();
  }
  sqlite3* db_;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

class SqliteTransaction final : public Transaction {
 public:
  SqliteTransaction(sqlite3* db, StatementCache& cache) : db_(db), cache_(cache) {}

  SqlRows run(const Statement& statement) override {
    auto stmt = prepared(statement);
    SqlRows result;
    int columns = sqlite3_column_count(stmt.get());
    for (int c = 0; c < columns; ++c) result.columns.emplace_back(sqlite3_column_name(stmt.get(), c));
    for (;;) {
      int step = sqlite3_step(stmt.get());
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) fail();
      std::vector<SqlValue> row;
      row.reserve(columns);
      for (int c = 0; c < columns; ++c) row.push_back(cell(stmt.get(), c));
      result.rows.push_back(std::move(row));
    }
    result.affected = sqlite3_changes(db_);
    return result;
  }

  std::int64_t run_each(const Statement& statement, const RowVisitor& visit) override {
    auto stmt = prepared(statement);
    int columns = sqlite3_column_count(stmt.get());
    std::vector<SqlCell> row(static_cast<std::size_t>(columns));
    std::int64_t rows = 0;
    for (;;) {
      int step = sqlite3_step(stmt.get());
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) fail();
      for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = borrowed_cell(stmt.get(), c);
      visit(row);
      ++rows;
    }
    // A SELECT that visited 3 rows answers 3; a plain UPDATE of 3 rows visits none, so its count
    // comes from the connection.
    return sqlite3_stmt_readonly(stmt.get()) ? rows : sqlite3_changes(db_);
  }

 private:
  using PreparedStatement = std::unique_ptr<sqlite3_stmt, void (*)(sqlite3_stmt*)>;

  PreparedStatement prepared(const Statement& statement) {
    sqlite3_stmt* raw = cache_.get(statement.sql);
    if (!raw) fail();
    // Reset and unbind on every exit, so the cached statement is ready again.
    PreparedStatement stmt(raw, [](sqlite3_stmt* s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    });
    int index = 1;
    for (const SqlValue& value : statement.params) bind(stmt.get(), index++, value);
    return stmt;
  }

  // Reads the connection's latest error, so it must directly follow the failing call. The
  // exception is built before unwinding resets the statement.
  [[noreturn]] void fail() {
    throw StorageError(sqlstate_of(sqlite3_extended_errcode(db_)), sqlite3_errmsg(db_));
  }

  static void bind(sqlite3_stmt* stmt, int index, const SqlValue& value) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            sqlite3_bind_null(stmt, index);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            sqlite3_bind_int64(stmt, index, v);
          } else if constexpr (std::is_same_v<T, double>) {
            sqlite3_bind_double(stmt, index, v);
          } else if constexpr (std::is_same_v<T, bool>) {
            sqlite3_bind_int(stmt, index, v ? 1 : 0);
          } else {
            // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on the
            // caller's string staying alive. An empty string binds as empty text, not NULL.
            sqlite3_bind_text(stmt, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
          }
        },
        value);
  }

  static SqlCell borrowed_cell(sqlite3_stmt* stmt, int c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt, c));
      case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, c);
      case SQLITE_NULL:
        return nullptr;
      default: {
        // Fetch the text before its length: sqlite3_column_text may convert the value, and the
        // byte count must be that of the converted text.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        return std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
      }
    }
  }

  static SqlValue cell(sqlite3_stmt* stmt, int c) { return owned_value(borrowed_cell(stmt, c)); }

  sqlite3* db_;
  StatementCache& cache_;
};

// One connection behind one mutex: SQLite serialises writers anyway, and the
// service's statements are short.
class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(sqlite3* db) : db_(db), cache_(std::make_unique<StatementCache>(db)) {}
  ~SqliteStorage() override {
    // Statements are finalized before the connection closes; leaving it to member destruction
    // would be too late, since that follows this body.
    cache_.reset();
    sqlite3_close_v2(db_);
  }

  Engine engine() const override { return Engine::sqlite; }

  void transact(const Actor& actor, const std::function<void(Transaction&)>& work) override {
    // The mutex is not recursive: work must use the transaction it is given and not call
    // transact() on this storage again.
    std::lock_guard lock(mutex_);  // guards db_
    // IMMEDIATE takes the write lock up front, so work that reads first is not refused the lock
    // when it turns to writing.
    exec("BEGIN IMMEDIATE");
    SqliteTransaction tx(db_, *cache_);
    try {
      // Checked inside the transaction, so the session cannot end between this check and the work.
      // Service and loader actors skip it, as do anonymous requests.
      if (actor.kind == Actor::Kind::request && !actor.user_id.empty() &&
          tx.run({"SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?", {actor.session_id, actor.user_id}})
              .rows.empty()) {
        throw SessionEnded();
      }
      work(tx);
    } catch (...) {
      exec("ROLLBACK");
      throw;
    }
    exec("COMMIT");
  }

  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw StorageError("XX000", message);
    }
  }

 private:
  std::mutex mutex_;  // guards db_ and cache_
  sqlite3* db_;
  std::unique_ptr<StatementCache> cache_;
};

}  // namespace

std::unique_ptr<Storage> open_sqlite_storage(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed; the
    // text is copied out first. Closing null does nothing.
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close_v2(db);
    throw StorageError("XX000", "cannot open " + file.string() + ": " + message);
  }
  // From here the storage owns db, so an exception from a later step closes the connection.
  auto storage = std::make_unique<SqliteStorage>(db);
  sqlite3_busy_timeout(db, 5000);
  storage->exec("PRAGMA journal_mode=WAL");
  // An acknowledged write must survive a power loss: NORMAL in WAL mode may
  // lose the last commits.
  storage->exec("PRAGMA synchronous=FULL");
  std::string schema(sqlite_schema_sql);
  storage->exec(schema.c_str());
  // Runs after the schema because the migrations read and alter its tables. The default Actor is
  // the service, so no session is looked up.
  storage->transact(Actor{}, [](Transaction& tx) { apply_schema_migrations(tx, Engine::sqlite); });
  return storage;
}

}  // namespace brimvale::cloud
