// Hosted service throughput: authenticated single-row select and upsert
// requests per second through brimvale-cloud (HTTP keep-alive, one client),
// each beside the engine's own cost of the very statements the service runs
// for that request (captured from the service's request translation and run
// directly on the same database). Run on SQLite always; on PostgreSQL when
// /usr/lib/postgresql/15/bin/initdb exists (a throw-away cluster as the
// `postgres` user, like the tests).
//
//   build/tests/cloud_requests_bench --benchmark_min_time=3s
// Compare items_per_second of Http* with Engine* per engine.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>
#include <sodium.h>
#include <sqlite3.h>

#include "common/query_params.h"
#include "rest/table_catalog.h"
#include "rest/table_operations.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
using tcp = boost::asio::ip::tcp;
using json = nlohmann::json;
using namespace brimvale::cloud;

// Compares requests per second through a running service with the cost of running the same SQL
// directly on its database. fixture() starts one service per engine on first use, signs up a user
// and stores one roast session, and that engine's benchmarks share the result. The Http*
// benchmarks send requests over one connection. The Engine* benchmarks obtain the statements from
// captured(), which runs the service's own table code against a recording transaction, and replay
// them through SQLite or libpq. main() stops the services and deletes their folders after the last
// benchmark.
const std::string key = "brimvale-local-publishable-key";
const std::string pg_bin = "/usr/lib/postgresql/15/bin";

// --- the service process -------------------------------------------------

struct Service {
  // -1 means that there is no process to stop.
  pid_t pid = -1;
  unsigned port = 0;
};

Service spawn_service(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    std::vector<char*> argv;
    std::string binary = std::string(BRIMVALE_BINARY_DIR) + "/service/brimvale-cloud";
    argv.push_back(binary.data());
    // execv takes non-const pointers, hence the cast. The array must end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent.
    _exit(127);
  }
  // While the parent held the write end open, the read loop would never see end of file if the
  // child died before printing a line.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  std::smatch match;
  if (!std::regex_search(line, match, std::regex(R"(127\.0\.0\.1:(\d+)/)"))) {
    throw std::runtime_error("brimvale-cloud did not start: " + line);
  }
  return Service{pid, static_cast<unsigned>(std::stoul(match[1]))};
}

void stop_service(Service& service) {
  // The test matters because kill(-1, ...) signals every process the caller is permitted to
  // signal.
  if (service.pid > 0) {
    kill(service.pid, SIGTERM);
    // Waits for the process to be gone, so that finish() can then stop the database and remove the
    // folder beneath it.
    waitpid(service.pid, nullptr, 0);
    service.pid = -1;
  }
}

// --- one keep-alive HTTP client ------------------------------------------

class Client {
 public:
  explicit Client(unsigned port) : stream_(io_) {
    stream_.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  }

  // Sends one request and reads its whole response before returning, so requests never overlap on
  // the connection. A network failure is thrown as an exception.
  http::response<http::string_body> send(http::verb method, const std::string& target, const std::string& body,
                                         const std::vector<std::pair<std::string, std::string>>& headers) {
    // 11 stands for HTTP/1.1, where the connection stays open by default.
    http::request<http::string_body> request{method, target, 11};
    request.set(http::field::host, "127.0.0.1");
    request.set("apikey", key);
    for (const auto& [name, value] : headers) request.set(name, value);
    if (!body.empty()) {
      request.set(http::field::content_type, "application/json");
      request.body() = body;
    }
    // Sets the length header from the body, so it has to follow the body assignment.
    request.prepare_payload();
    http::write(stream_, request);
    http::response<http::string_body> response;
    // A read may take in more bytes than one response needs. Keeping buffer_ as a member preserves
    // them for the next call.
    http::read(stream_, buffer_, response);
    return response;
  }

 private:
  // Declared before stream_, which is constructed from it.
  boost::asio::io_context io_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
};

// --- the statements the service runs for a request ------------------------

class CapturingTransaction final : public Transaction {
 public:
  // Records the statement without running it, and claims one affected row so that the insert path
  // can carry on as after a successful write.
  SqlRows run(const Statement& statement) override {
    statements.push_back(statement);
    SqlRows rows;
    rows.affected = 1;  // the request's one row, written
    return rows;
  }
  // The visitor is never called, so a select sees an empty result.
  std::int64_t run_each(const Statement& statement, const RowVisitor&) override {
    statements.push_back(statement);
    return 0;
  }
  // Kept in the order of issue, which the Engine* benchmarks repeat.
  std::vector<Statement> statements;
};

// The id of the roast session row. Fixture has a member of the same name that holds the login
// session of the token, a different thing.
const std::string session_id = "0b7d3f8e-5a61-4c1e-9d2b-7f4a8c6e1d25";

// The content is the same on each call except for the owner, so repeated upserts hit one row by
// its id and the table does not grow during the run.
json session_row(const std::string& user_id) {
  return {{"id", session_id},       {"user_id", user_id},   {"bean_id", ""},
          {"roaster_id", ""},       {"start_time", "2026-01-01T10:00:00Z"},
          {"charge_temp", 200.5},   {"charge_weight", 1000}, {"notes", "bench"},
          {"rating", 4},            {"data_points_json", "[[0,200,180,null,50,3,60,null]]"},
          {"updated_at", "2026-01-01T10:15:00.000Z"}};
}

// The query part must stay the same as the string parsed in captured(), or the two sides would
// measure different requests.
const std::string select_target = "/rest/v1/roast_sessions?select=*&id=eq." + session_id;
const std::string upsert_target = "/rest/v1/roast_sessions?on_conflict=id";

// Pushes the request through the same parsing and SQL building that the service uses, with a
// transaction that only records. No database is touched.
std::vector<Statement> captured(Engine engine, const std::string& user_id, bool upsert) {
  CapturingTransaction tx;
  TableOperations operations(tx, engine, *find_table("roast_sessions"), user_id);
  // std::get throws if the parser returned its other alternative instead of a query.
  auto query = std::get<TableQuery>(parse_table_query(upsert ? "on_conflict=id" : "select=*&id=eq." + session_id));
  if (upsert) {
    InsertMode mode;
    mode.upsert = true;
    operations.insert(query, session_row(user_id), mode, nullptr);
  } else {
    AnswerMemory memory(1 << 20, 1 << 20);
    RowsAnswer answer(memory, "bench", 1 << 20, operations.output_columns(query), true);
    operations.select(query, answer);
  }
  return tx.statements;
}

// --- one engine under test ------------------------------------------------

struct Fixture {
  Engine engine;
  Service service;
  // session_id here is the login session taken from the token; the engine benchmarks use it for
  // the session check.
  std::string token, user_id, session_id;
  std::filesystem::path folder;
  // Both stay empty for SQLite. finish() looks at pg_data to decide whether there is a cluster to
  // stop.
  std::string pg_url, pg_data;
};

// Null until the first benchmark of that engine runs, so an engine whose benchmarks are filtered
// out is never started.
Fixture* sqlite_fixture = nullptr;
Fixture* postgres_fixture = nullptr;

// Needs a running service. Fills in the token and the two ids, then stores the row that the select
// benchmarks fetch.
void sign_up(Fixture& f) {
  Client client(f.service.port);
  std::random_device random;
  json body = {{"email", "bench" + std::to_string(random()) + "@example.com"}, {"password", "secret1"}};
  auto response = client.send(http::verb::post, "/auth/v1/signup", body.dump(), {{"Authorization", "Bearer " + key}});
  json session = json::parse(response.body());
  f.token = session.at("access_token").get<std::string>();
  f.user_id = session.at("user").at("id").get<std::string>();
  // The token's session, which the service checks on every request.
  std::string claims = f.token.substr(f.token.find('.') + 1);
  // A token has the form header.payload.signature. The first part is already cut off, and this
  // drops the last: "h.p.s" became "p.s" and now "p".
  claims = claims.substr(0, claims.find('.'));
  // Base64 turns four characters into three bytes, so the encoded size is more than enough. length
  // receives the true size, and just that many bytes are parsed.
  std::vector<unsigned char> decoded(claims.size());
  std::size_t length = 0;
  sodium_base642bin(decoded.data(), decoded.size(), claims.data(), claims.size(), nullptr, &length, nullptr,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  f.session_id = json::parse(decoded.begin(), decoded.begin() + static_cast<long>(length)).at("session_id");
  client.send(http::verb::post, upsert_target, session_row(f.user_id).dump(),
              {{"Authorization", "Bearer " + f.token}, {"Prefer", "resolution=merge-duplicates"}});
}

void run_shell(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Creates the folder, the database and the service, then the user. The caller owns the result and
// releases it with finish().
Fixture* start(Engine engine) {
  auto* f = new Fixture{engine, {}, {}, {}, {}, {}, {}, {}};
  f->folder = std::filesystem::temp_directory_path() / ("cloud-bench-" + std::to_string(getpid()) +
                                                         (engine == Engine::sqlite ? "-sqlite" : "-pg"));
  std::filesystem::create_directories(f->folder);
  if (engine == Engine::sqlite) {
    f->service = spawn_service({"--data", f->folder.string(), "--port", "0"});
  } else {
    // The cluster's files are created by the postgres user, who must be able to write into a
    // folder made by the current one.
    std::filesystem::permissions(f->folder, std::filesystem::perms::all);
    f->pg_data = (f->folder / "data").string();
    // Gives a port from 20000 to 49999 that depends on the process id: 61234 leaves 1234, hence
    // 21234.
    unsigned port = 20000 + static_cast<unsigned>(getpid() % 30000);
    // initdb refuses to run as root, hence the switch of user. Trust authentication lets the later
    // connections do without a password.
    run_shell("runuser -u postgres -- " + pg_bin + "/initdb -D " + f->pg_data + " -A trust -U postgres --no-sync >/dev/null");
    // -w returns once the server accepts connections, which the psql commands that follow rely on.
    // -k places the socket in the folder instead of the system's directory.
    run_shell("runuser -u postgres -- " + pg_bin + "/pg_ctl -D " + f->pg_data + " -w -l " + f->folder.string() +
              "/log.txt -o '-p " + std::to_string(port) + " -k " + f->folder.string() +
              " -c listen_addresses=127.0.0.1' start >/dev/null");
    std::string psql = pg_bin + "/psql -h 127.0.0.1 -p " + std::to_string(port) + " -U postgres -qc ";
    // The order matters: the second role is made a member of this one, and the database then names
    // the second role as its owner. The membership is what lets postgres_statements() switch to
    // the request role.
    run_shell(psql + "'CREATE ROLE brimvale_request NOLOGIN' >/dev/null");
    run_shell(psql + "'CREATE ROLE brimvale LOGIN IN ROLE brimvale_request' >/dev/null");
    run_shell(psql + "'CREATE DATABASE brimvale OWNER brimvale' >/dev/null");
    f->pg_url = "postgresql://brimvale@127.0.0.1:" + std::to_string(port) + "/brimvale";
    f->service = spawn_service({"--database", f->pg_url, "--outbox", (f->folder / "outbox").string(), "--port", "0"});
  }
  sign_up(*f);
  return f;
}

// Accepts null for an engine that was never started. The service goes first, then the cluster,
// then the files they both used.
void finish(Fixture* f) {
  if (!f) return;
  stop_service(f->service);
  if (!f->pg_data.empty()) {
    // An immediate stop skips the orderly shutdown, which costs nothing here because the data is
    // deleted next.
    std::system(("runuser -u postgres -- " + pg_bin + "/pg_ctl -D " + f->pg_data + " -m immediate stop >/dev/null").c_str());
  }
  std::filesystem::remove_all(f->folder);
  delete f;
}

// f is a reference to the global pointer, so the assignment is seen by later calls. If start()
// throws, the pointer stays null. Callers get their fixture before the timed loop, which keeps the
// start-up out of the figures.
Fixture& fixture(Engine engine) {
  Fixture*& f = engine == Engine::sqlite ? sqlite_fixture : postgres_fixture;
  if (!f) f = start(engine);
  return *f;
}

bool postgres_available() { return std::filesystem::exists(pg_bin + "/initdb"); }

// --- benchmarks -------------------------------------------------------------

void http_requests(benchmark::State& state, Engine engine, bool upsert) {
  Fixture& f = fixture(engine);
  Client client(f.service.port);
  // Empty for a select, in which case send() leaves out the body and its content type.
  std::string body = upsert ? session_row(f.user_id).dump() : std::string();
  std::vector<std::pair<std::string, std::string>> headers{{"Authorization", "Bearer " + f.token}};
  // The upsert asks for an existing row to be merged; the select asks for a single object instead
  // of an array.
  headers.emplace_back(upsert ? "Prefer" : "Accept",
                       upsert ? "resolution=merge-duplicates" : "application/vnd.pgrst.object+json");
  for (auto _ : state) {
    auto response = client.send(upsert ? http::verb::post : http::verb::get, upsert ? upsert_target : select_target,
                                body, headers);
    // An upsert is expected to answer 201 even though the row already exists from sign_up().
    // Another status ends the benchmark with the response text.
    if (response.result_int() != (upsert ? 201 : 200)) {
      state.SkipWithError(("HTTP " + std::to_string(response.result_int()) + " " + response.body()).c_str());
      break;
    }
  }
  // One item is one request. The engine benchmarks count one full set of statements as an item, so
  // the rates compare directly.
  state.SetItemsProcessed(state.iterations());
}

// Opens the service's own database file while the service is still running, and runs the captured
// statements inside one transaction per iteration.
void sqlite_statements(benchmark::State& state, bool upsert) {
  Fixture& f = fixture(Engine::sqlite);
  std::vector<Statement> statements = captured(Engine::sqlite, f.user_id, upsert);
  // The service first checks that the token's session still exists.
  statements.insert(statements.begin(),
                    Statement{"SELECT 1 FROM auth_sessions WHERE id = ? AND user_id = ?", {f.session_id, f.user_id}});
  sqlite3* db = nullptr;
  sqlite3_open((f.folder / "cloud.db").c_str(), &db);
  // Waits up to five seconds for a lock held by the service's connection instead of failing at
  // once.
  sqlite3_busy_timeout(db, 5000);
  // Prepared once, before the timed loop; prepared[i] belongs to statements[i], with the session
  // check at index 0.
  std::vector<sqlite3_stmt*> prepared;
  for (const auto& s : statements) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, s.sql.c_str(), -1, &stmt, nullptr);
    prepared.push_back(stmt);
  }
  for (auto _ : state) {
    // An upsert takes the write lock at the start. A plain BEGIN waits for the first statement to
    // take its lock.
    sqlite3_exec(db, upsert ? "BEGIN IMMEDIATE" : "BEGIN", nullptr, nullptr, nullptr);
    for (std::size_t i = 0; i < statements.size(); ++i) {
      sqlite3_stmt* stmt = prepared[i];
      // SQLite numbers parameters from 1.
      int index = 1;
      for (const SqlValue& v : statements[i].params) {
        if (auto* s = std::get_if<std::string>(&v)) sqlite3_bind_text(stmt, index, s->c_str(), -1, SQLITE_TRANSIENT);
        else if (auto* n = std::get_if<std::int64_t>(&v)) sqlite3_bind_int64(stmt, index, *n);
        else if (auto* d = std::get_if<double>(&v)) sqlite3_bind_double(stmt, index, *d);
        else if (auto* b = std::get_if<bool>(&v)) sqlite3_bind_int(stmt, index, *b);
        else sqlite3_bind_null(stmt, index);
        ++index;
      }
      // Steps through the whole result so that the engine does the full work; the rows themselves
      // are not read.
      while (sqlite3_step(stmt) == SQLITE_ROW) {
      }
      // A statement must be reset before values can be bound to it again in the next iteration.
      sqlite3_reset(stmt);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // sqlite3_close() refuses to close a connection that still has unfinalized statements.
  for (auto* stmt : prepared) sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations());
}

// Rewrites placeholders for libpq: "id = ? AND user_id = ?" becomes "id = $1 AND user_id = $2". It
// replaces each question mark it meets, so the SQL must not contain one in a literal.
std::string dollar(const std::string& sql) {
  std::string out;
  int n = 0;
  for (char c : sql) out += c == '?' ? "$" + std::to_string(++n) : std::string(1, c);
  return out;
}

void postgres_statements(benchmark::State& state, bool upsert) {
  Fixture& f = fixture(Engine::postgres);
  std::vector<Statement> statements = captured(Engine::postgres, f.user_id, upsert);
  PGconn* connection = PQconnectdb(f.pg_url.c_str());
  // The request role, the acting user for row-level security and the check
  // that the token's session exists, as the service starts a request.
  std::string set_user =
      "SELECT set_config('role', 'brimvale_request', true), set_config('brimvale.user_id', $1, true), "
      "brimvale_session_is_live($2, $1)";
  // Parameters are turned into text once, before the timed loop. These strings also own the memory
  // that the value pointers refer to.
  std::vector<std::vector<std::string>> texts;
  for (const auto& s : statements) {
    std::vector<std::string> t;
    for (const SqlValue& v : s.params) {
      if (auto* str = std::get_if<std::string>(&v)) t.push_back(*str);
      else if (auto* n = std::get_if<std::int64_t>(&v)) t.push_back(std::to_string(*n));
      else if (auto* d = std::get_if<double>(&v)) t.push_back(std::to_string(*d));
      else if (auto* b = std::get_if<bool>(&v)) t.push_back(*b ? "true" : "false");
      else t.push_back("");
    }
    texts.push_back(std::move(t));
  }
  for (auto _ : state) {
    PQclear(PQexec(connection, "BEGIN"));
    // The order follows the placeholders in set_user: $1 is the user, $2 the login session.
    const char* user[] = {f.user_id.c_str(), f.session_id.c_str()};
    // set_config with true lasts until the transaction ends, so the role and the user have to be
    // set again after each BEGIN.
    PQclear(PQexecParams(connection, set_user.c_str(), 2, nullptr, user, nullptr, nullptr, 0));
    for (std::size_t i = 0; i < statements.size(); ++i) {
      std::vector<const char*> values;
      for (std::size_t p = 0; p < texts[i].size(); ++p) {
        // A null was stored as an empty text. It has to be passed as a null pointer, or the server
        // would receive an empty string.
        bool null = std::holds_alternative<std::nullptr_t>(statements[i].params[p]);
        values.push_back(null ? nullptr : texts[i][p].c_str());
      }
      PGresult* result = PQexecParams(connection, dollar(statements[i].sql).c_str(), static_cast<int>(values.size()),
                                      nullptr, values.data(), nullptr, nullptr, 0);
      // Statements that return rows report TUPLES_OK, those that return none COMMAND_OK; both are
      // successes.
      if (PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK) {
        state.SkipWithError(PQresultErrorMessage(result));
      }
      // The error text belongs to the result, so it is released only after the text has been
      // passed on.
      PQclear(result);
    }
    PQclear(PQexec(connection, "COMMIT"));
  }
  PQfinish(connection);
  state.SetItemsProcessed(state.iterations());
}

// The last argument chooses the request: false for the select, true for the upsert.
void BM_SqliteHttpSelect(benchmark::State& s) { http_requests(s, Engine::sqlite, false); }
void BM_SqliteEngineSelect(benchmark::State& s) { sqlite_statements(s, false); }
void BM_SqliteHttpUpsert(benchmark::State& s) { http_requests(s, Engine::sqlite, true); }
void BM_SqliteEngineUpsert(benchmark::State& s) { sqlite_statements(s, true); }
void BM_PostgresHttpSelect(benchmark::State& s) { http_requests(s, Engine::postgres, false); }
void BM_PostgresEngineSelect(benchmark::State& s) { postgres_statements(s, false); }
void BM_PostgresHttpUpsert(benchmark::State& s) { http_requests(s, Engine::postgres, true); }
void BM_PostgresEngineUpsert(benchmark::State& s) { postgres_statements(s, true); }

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The service works in another process, whose CPU time this thread does not see. Rates are
  // therefore based on wall time, for the engine runs as well.
  benchmark::RegisterBenchmark("BM_SqliteHttpSelect", BM_SqliteHttpSelect)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SqliteEngineSelect", BM_SqliteEngineSelect)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SqliteHttpUpsert", BM_SqliteHttpUpsert)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SqliteEngineUpsert", BM_SqliteEngineUpsert)->UseRealTime();
  // Registered at run time, so that a machine without this PostgreSQL simply lists the SQLite
  // benchmarks.
  if (postgres_available()) {
    benchmark::RegisterBenchmark("BM_PostgresHttpSelect", BM_PostgresHttpSelect)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PostgresEngineSelect", BM_PostgresEngineSelect)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PostgresHttpUpsert", BM_PostgresHttpUpsert)->UseRealTime();
    benchmark::RegisterBenchmark("BM_PostgresEngineUpsert", BM_PostgresEngineUpsert)->UseRealTime();
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The fixtures are shared between benchmarks, so they are released only after the last one has
  // run.
  finish(sqlite_fixture);
  finish(postgres_fixture);
  return 0;
}
