/*
 * Runs transactions against PostgreSQL through libpq and relays realtime messages between service
 * instances that share a database. A statement's '?' marks are numbered and its values turned into
 * text; results come back as cells typed by column OID, and a failed statement becomes a
 * StorageError with its SQLSTATE. transact() puts the actor's settings and the work inside one
 * BEGIN and COMMIT, and publishing goes through it too, so messages leave only on commit.
 * open_postgres_storage checks the database roles and sets the request role before it hands the
 * storage out.
 */
#include "storage/postgres_storage.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <libpq-fe.h>

#include "common/random_text.h"
#include "storage/schema_migrations.h"
#include "storage/schema_text.h"

namespace brimvale::cloud {

namespace {

// Also the number of transactions that can run at once: a ninth waits in borrow().
constexpr std::size_t pool_size = 8;
constexpr const char* relay_channel = "brimvale_realtime";
// NOTIFY payloads must stay below 8000 bytes; larger frames travel through a table.
constexpr std::size_t max_notify_bytes = 7000;
// Every instance reads a relayed frame within moments of its NOTIFY; the rows
// go once this has passed, whether or not another frame follows.
constexpr const char* relay_purge_sql = "DELETE FROM realtime_relay WHERE created_at < now() - interval '10 seconds'";
// With the 10 seconds above, a row goes about 10 to 12 seconds after it was written while the
// listener is connected.
constexpr std::chrono::seconds relay_purge_period{2};

using ResultPtr = std::unique_ptr<PGresult, decltype(&PQclear)>;

// "a = ? AND b = ?" becomes "a = $1 AND b = $2". Every '?' is replaced, even inside a quoted
// literal or an operator, so a statement with parameters can use it for nothing else. A value
// needed twice must be passed twice.
std::string to_dollar_placeholders(const std::string& sql) {
  std::string out;
  out.reserve(sql.size() + 16);
  int n = 0;
  for (char c : sql) {
    if (c == '?') {
      out += '$';
      out += std::to_string(++n);
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> param_text(const SqlValue& value) {
  return std::visit(
      [](const auto& v) -> std::optional<std::string> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return std::nullopt;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          char text[40];
          // 17 significant digits are enough for a double to read back as exactly the same value.
          std::snprintf(text, sizeof text, "%.17g", v);
          return std::string(text);
        } else if constexpr (std::is_same_v<T, bool>) {
          return std::string(v ? "true" : "false");
        } else {
          return v;
        }
      },
      value);
}

// Converts by the column's type OID from libpq's text format. A text cell points into the result
// and dies with PQclear, so rows that are kept go through cell() instead.
SqlCell borrowed_cell(PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return nullptr;
  const char* text = PQgetvalue(result, row, column);
  switch (PQftype(result, column)) {
    case 16:  // bool
      return text[0] == 't';
    case 20:
    case 21:
    case 23:  // int8, int2, int4
      return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
    case 700:
    case 701:
    case 1700:  // float4, float8, numeric
      return std::strtod(text, nullptr);
    default:
      return std::string_view(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
  }
}

SqlValue cell(PGresult* result, int row, int column) { return owned_value(borrowed_cell(result, row, column)); }

[[noreturn]] void fail(PGconn* connection, PGresult* result) {
  // There is no SQLSTATE when the statement never reached the server or the connection broke;
  // 08006, connection failure, stands in for it.
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw StorageError(state ? state : "08006", message);
}

// The parameters of a statement as libpq takes them: texts, or null pointers for NULL.
struct ParamTexts {
  explicit ParamTexts(const Statement& statement) {
    texts.reserve(statement.params.size());
    for (const SqlValue& v : statement.params) texts.push_back(param_text(v));
    // Pointers are taken only once texts is complete: a short string keeps its characters inside
    // the object, so growing the vector would leave earlier pointers dangling. For the same reason
    // texts must not change while values is in use.
    for (const auto& t : texts) values.push_back(t ? t->c_str() : nullptr);
  }
  int count() const { return static_cast<int>(values.size()); }
  std::vector<std::optional<std::string>> texts;
  std::vector<const char*> values;
};

std::int64_t affected_rows(PGresult* result) {
  const char* affected = PQcmdTuples(result);
  // The count is an empty string for commands that have none, such as BEGIN, and reads as 0.
  return affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
}

ResultPtr execute(PGconn* connection, const Statement& statement) {
  if (statement.params.empty()) {
    // The simple protocol: the schema is several statements in one text.
    ResultPtr result(PQexec(connection, statement.sql.c_str()), PQclear);
    auto status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(connection, result.get());
    return result;
  }
  std::string sql = to_dollar_placeholders(statement.sql);
  ParamTexts params(statement);
  // Null types let the server infer each parameter's type, and the final 0 asks for results as
  // text, which borrowed_cell depends on. This protocol takes a single statement per call.
  ResultPtr result(
      PQexecParams(connection, sql.c_str(), params.count(), nullptr, params.values.data(), nullptr, nullptr, 0),
      PQclear);
  auto status = PQresultStatus(result.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(connection, result.get());
  return result;
}

class PostgresTransaction final : public Transaction {
 public:
  // Neither begins nor ends the transaction; transact() does both and keeps ownership of the
  // connection.
  explicit PostgresTransaction(PGconn* connection) : connection_(connection) {}
  SqlRows run(const Statement& statement) override {
    ResultPtr result = execute(connection_, statement);
    SqlRows rows;
    int columns = PQnfields(result.get());
    for (int c = 0; c < columns; ++c) rows.columns.emplace_back(PQfname(result.get(), c));
    int count = PQntuples(result.get());
    for (int r = 0; r < count; ++r) {
      std::vector<SqlValue> row;
      for (int c = 0; c < columns; ++c) row.push_back(cell(result.get(), r, c));
      rows.rows.push_back(std::move(row));
    }
    rows.affected = affected_rows(result.get());
    return rows;
  }

  // Single-row mode: libpq hands over each row as it arrives instead of
  // collecting the whole result first.
  std::int64_t run_each(const Statement& statement, const RowVisitor& visit) override {
    std::string sql = to_dollar_placeholders(statement.sql);
    ParamTexts params(statement);
    // Sent with parameters even when there are none, so unlike run() this cannot take several
    // statements in one text.
    if (!PQsendQueryParams(connection_, sql.c_str(), params.count(), nullptr, params.values.data(), nullptr, nullptr,
                           0)) {
      fail(connection_, nullptr);
    }
    // Takes effect only between sending the query and the first PQgetResult.
    PQsetSingleRowMode(connection_);
    std::int64_t affected = 0;
    std::exception_ptr failure;
    std::vector<SqlCell> row;
    // Every result is read, even after a failure, so the connection is ready for the rollback.
    while (PGresult* raw = PQgetResult(connection_)) {
      ResultPtr result(raw, PQclear);
      auto status = PQresultStatus(raw);
      if (failure) continue;
      // Each such result holds one row. After the last one comes an empty PGRES_TUPLES_OK, which
      // carries the row count.
      if (status == PGRES_SINGLE_TUPLE) {
        int columns = PQnfields(raw);
        row.resize(static_cast<std::size_t>(columns));
        // These cells borrow from a result that is cleared at the end of this pass, so the visitor
        // must copy any text it wants to keep.
        for (int c = 0; c < columns; ++c) row[static_cast<std::size_t>(c)] = borrowed_cell(raw, 0, c);
        try {
          visit(row);
        } catch (...) {
          // Held back until the loop has drained the connection. The cancel makes the server
          // report an error of its own, which the check on failure skips, so the visitor's
          // exception is the one rethrown.
          failure = std::current_exception();
          cancel();
        }
      } else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
        affected = affected_rows(raw);
      } else {
        // Thrown and caught at once to store the error as an exception. Rows visited before a
        // server error are not taken back; the caller sees them followed by the throw.
        try {
          fail(connection_, raw);
        } catch (...) {
          failure = std::current_exception();
        }
      }
    }
    if (failure) std::rethrow_exception(failure);
    return affected;
  }

 private:
  // Stops the server sending the rest of a result nobody will read.
  void cancel() {
    if (PGcancel* handle = PQgetCancel(connection_)) {
      char error[256];
      // Best effort: if the cancel fails or comes too late, run_each still reads and drops the
      // remaining rows.
      PQcancel(handle, error, sizeof error);
      PQfreeCancel(handle);
    }
  }

  PGconn* connection_;
};

PGconn* connect(const std::string& url) {
  PGconn* connection = PQconnectdb(url.c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    // libpq returns a connection object even on failure, and it must be finished; the message is
    // copied first because it belongs to that object.
    std::string message = PQerrorMessage(connection);
    PQfinish(connection);
    throw StorageError("08006", "cannot connect to PostgreSQL: " + message);
  }
  // The schema's "IF EXISTS … skipping" notices are expected at every start.
  PQsetNoticeProcessor(connection, [](void*, const char*) {}, nullptr);
  return connection;
}

// A fixed pool of connections; transact() borrows one for the transaction.
// Realtime frames go out with NOTIFY and come in on a listening connection of
// its own, read by one thread.
class PostgresStorage final : public Storage {
 public:
  explicit PostgresStorage(std::string url) : url_(std::move(url)), instance_id_(random_hex(8)) {
    for (std::size_t i = 0; i < pool_size; ++i) free_.push_back(connect(url_));
  }

  void set_request_role(std::string role) { request_role_ = std::move(role); }

  ~PostgresStorage() override {
    stopping_ = true;
    // The listener borrows from the pool to purge and to look up frames, so it must end before the
    // connections are closed. It sees stopping_ after at most one poll or retry pause, plus any
    // work in hand.
    if (listener_.joinable()) listener_.join();
    for (PGconn* c : free_) PQfinish(c);
  }

  Engine engine() const override { return Engine::postgres; }

  void transact(const Actor& actor, const std::function<void(Transaction&)>& work) override {
    PGconn* connection = borrow();
    struct Return {
      PostgresStorage* self;
      PGconn* connection;
      ~Return() { self->give_back(connection); }
    } give_back_on_exit{this, connection};
    // Revives a connection that dropped during earlier use. If the reset fails, BEGIN throws, and
    // as nothing was started there is nothing to roll back.
    if (PQstatus(connection) != CONNECTION_OK) PQreset(connection);
    execute(connection, {"BEGIN", {}});
    try {
      // Row-level security policies read these for the rest of the
      // transaction; one statement, so the switch costs no extra round trip.
      if (actor.kind == Actor::Kind::request) {
        // The final true makes the settings local to the transaction, so the connection returns to
        // the pool without this actor's role or user id. An empty user_id skips the session check.
        ResultPtr started = execute(
            connection, {"SELECT set_config('role', ?, true), set_config('brimvale.user_id', ?, true), "
                         "? = '' OR brimvale_session_is_live(?, ?)",
                         {request_role_, actor.user_id, actor.user_id, actor.session_id, actor.user_id}});
        // Column 2 is the session check. A NULL there reads as an empty string, whose first
        // character is not 't', so it also ends the session.
        if (PQgetvalue(started.get(), 0, 2)[0] != 't') throw SessionEnded();
      } else if (actor.kind == Actor::Kind::loader) {
        execute(connection, {"SELECT set_config('brimvale.role', 'admin', true)", {}});
      }
      PostgresTransaction tx(connection);
      work(tx);
    } catch (...) {
      // Sent with plain PQexec because execute() could throw here and replace the error that
      // caused the rollback.
      PQclear(PQexec(connection, "ROLLBACK"));
      throw;
    }
    execute(connection, {"COMMIT", {}});
  }

  // One transaction for all: PostgreSQL delivers its notifications together,
  // in order, once it commits. It would fold identical ones into one, so each
  // carries a number of its own after the instance id.
  void publish(const std::vector<std::string>& messages) override {
    if (messages.empty()) return;
    try {
      transact(Actor{}, [&](Transaction& tx) {
        for (const std::string& message : messages) {
          // With instance id "a1b2", the first message goes out as "a1b2.1", a line break, then
          // the text.
          std::string sender = instance_id_ + "." + std::to_string(++published_);
          std::string payload = sender + "\n" + message;
          if (payload.size() > max_notify_bytes) {
            // The whole payload, sender line included, is stored, and the notification carries
            // only "@" and the row's id, such as "@42". Both belong to one transaction, so the row
            // is visible by the time the notification arrives.
            SqlRows rows = tx.run({"INSERT INTO realtime_relay (body, created_at) VALUES (?, now()) RETURNING id", {payload}});
            payload = sender + "\n@" + std::to_string(std::get<std::int64_t>(rows.rows[0][0]));
          }
          tx.run({"SELECT pg_notify(?, ?)", {std::string(relay_channel), payload}});
        }
      });
    } catch (const StorageError& e) {
      // The error goes no further: the publisher carries on, and the other instances miss the
      // whole batch.
      std::fprintf(stderr, "[realtime] relay to other instances failed: %s\n", e.what());
    }
  }

  void on_published(std::function<void(const std::string&)> receiver) override {
    // Set before the thread starts, which then reads it without a lock; the receiver runs on that
    // thread. Call this once, since assigning over a running std::thread ends the program.
    receiver_ = std::move(receiver);
    listener_ = std::thread([this] { listen(); });
  }

 private:
  PGconn* borrow() {
    std::unique_lock lock(mutex_);
    // Waits without a time limit, so work must not open another transaction on this storage: eight
    // doing so at once would wait on each other forever.
    available_.wait(lock, [&] { return !free_.empty(); });
    PGconn* c = free_.back();
    free_.pop_back();
    return c;
  }

  void give_back(PGconn* connection) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(connection);
    }
    available_.notify_one();
  }

  void listen() {
    PGconn* connection = nullptr;
    while (!stopping_) {
      // True on the first pass and after a lost connection. LISTEN has to be issued again on a new
      // connection, and notifications sent in between are not delivered later.
      if (!connection || PQstatus(connection) != CONNECTION_OK) {
        if (connection) PQfinish(connection);
        try {
          connection = connect(url_);
          execute(connection, {std::string("LISTEN ") + relay_channel, {}});
        } catch (const StorageError& e) {
          std::fprintf(stderr, "[realtime] cannot listen for other instances: %s\n", e.what());
          connection = nullptr;
          std::this_thread::sleep_for(std::chrono::seconds(1));
          continue;
        }
      }
      purge_relay_now_and_then();
      // poll(), not select(): the socket's number may be past FD_SETSIZE.
      pollfd watched{PQsocket(connection), POLLIN, 0};
      // The 200 ms limit lets the loop notice stopping_ and the purge time when nothing arrives. A
      // timeout falls through, which does no harm as there is then nothing to read.
      if (::poll(&watched, 1, 200) < 0) continue;
      if (!PQconsumeInput(connection)) continue;
      while (PGnotify* note = PQnotifies(connection)) {
        std::string payload = note->extra;
        PQfreemem(note);
        deliver(payload);
      }
    }
    if (connection) PQfinish(connection);
  }

  void purge_relay_now_and_then() {
    auto now = std::chrono::steady_clock::now();
    if (now - last_relay_purge_ < relay_purge_period) return;
    // Noted before the attempt, so a failing purge is also retried only after the full period and
    // not on each pass.
    last_relay_purge_ = now;
    try {
      run_once(*this, Actor{}, {relay_purge_sql, {}});
    } catch (const StorageError& e) {
      std::fprintf(stderr, "[realtime] cannot purge relayed frames: %s\n", e.what());
    }
  }

  void deliver(const std::string& payload) {
    std::size_t split = payload.find('\n');
    if (split == std::string::npos) return;
    std::string_view sender(payload.data(), split);
    // PostgreSQL notifies the sending instance too, so "a1b2.7" is dropped by instance "a1b2". The
    // dot keeps a longer id with the same beginning from matching.
    if (sender == instance_id_ || sender.starts_with(instance_id_ + ".")) return;  // its own
    std::string message = payload.substr(split + 1);
    if (message.starts_with("@")) {
      try {
        SqlRows rows = run_once(*this, Actor{},
                                {"SELECT body FROM realtime_relay WHERE id = ?",
                                 {static_cast<std::int64_t>(std::strtoll(message.c_str() + 1, nullptr, 10))}});
        // The row may have been purged before a slow listener got to it; the frame is then
        // dropped.
        if (rows.rows.empty()) return;
        std::string body = std::get<std::string>(rows.rows[0][0]);
        // The stored body begins with its own sender line, which is cut off here.
        message = body.substr(body.find('\n') + 1);
      } catch (const StorageError&) {
        return;
      }
    }
    if (receiver_) receiver_(message);
  }

  std::string url_;
  std::string instance_id_;
  std::atomic<std::uint64_t> published_{0};  // numbers the relayed messages
  std::string request_role_;  // set once before the first request
  std::mutex mutex_;  // guards free_
  std::condition_variable available_;
  std::vector<PGconn*> free_;
  std::function<void(const std::string&)> receiver_;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
  std::chrono::steady_clock::time_point last_relay_purge_;  // listener thread only
};

}  // namespace

// Checks the roles with a read-only query first, so a refused setup is left unchanged, then
// creates or updates the schema. Both steps run as the login role.
std::unique_ptr<Storage> open_postgres_storage(const std::string& url) {
  auto storage = std::make_unique<PostgresStorage>(url);
  std::string login, role, refusal;
  storage->transact(Actor{}, [&](Transaction& tx) {
    SqlRows rows = tx.run({"SELECT current_user::text, current_user || '_request', "
                           "(SELECT rolsuper OR rolbypassrls FROM pg_roles WHERE rolname = current_user), "
                           "r.rolsuper OR r.rolbypassrls, pg_has_role(current_user, r.oid, 'MEMBER'), "
                           "EXISTS (SELECT 1 FROM pg_class WHERE relowner = r.oid) "
                           "FROM (SELECT 1) one LEFT JOIN pg_roles r ON r.rolname = current_user || '_request'",
                           {}});
    // The LEFT JOIN from a one-row table gives a row even when the request role is missing; its
    // columns are then NULL.
    const auto& row = rows.rows.at(0);
    login = std::get<std::string>(row[0]);
    role = std::get<std::string>(row[1]);
    auto is_true = [](const SqlValue& v) { return std::holds_alternative<bool>(v) && std::get<bool>(v); };
    if (is_true(row[2])) {
      refusal = "the database role is a superuser or has BYPASSRLS, which would silently skip the row-level "
                "security policies; connect as an ordinary role that owns the tables";
    } else if (std::holds_alternative<std::nullptr_t>(row[3])) {
      refusal = "the request role " + role + " does not exist: create it with `createuser " + role +
                " --no-login` and make " + login + " a member (`GRANT " + role + " TO " + login + "`)";
    } else if (is_true(row[3])) {
      refusal = "the request role " + role + " is a superuser or has BYPASSRLS; it must be an ordinary role";
    } else if (!is_true(row[4])) {
      refusal = login + " is not a member of the request role " + role + ": `GRANT " + role + " TO " + login + "`";
    } else if (is_true(row[5])) {
      refusal = "the request role " + role + " owns tables in this database; it must own nothing";
    }
  });
  if (!refusal.empty()) throw StorageError("42501", refusal);
  storage->set_request_role(role);
  storage->transact(Actor{}, [&](Transaction& tx) {
    // Passed without parameters, which selects the protocol that accepts several statements.
    // Sharing the transaction with the migrations means that a migration that throws undoes the
    // schema step as well.
    tx.run({std::string(postgres_schema_sql), {}});
    apply_schema_migrations(tx, Engine::postgres);
  });
  return storage;
}

}  // namespace brimvale::cloud
