// The generic SQL commands against the same SQL through the raw SQLite C API,
// in the same run on the same file:
//   - db_execute_batch of 1,000 inserts (one transaction, foreign keys off
//     around it, each statement compiled afresh on both sides), once with the
//     shipped sync setting and once without syncs (the command layer's own
//     cost, not the disk's);
//   - db_query of one session row holding 3,600 data points (the raw side
//     reads every column, the command side also writes the JSON reply).
// Prints each pair's mean time and the ratio command / raw.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "commands/database.h"
#include "db/connection.h"
#include "db/database_state.h"
#include "db/generic_sql.h"

namespace {

using brimvale::DatabaseState;
using brimvale::ExecuteRequest;

// Times SQLite work done through the application's command functions and through direct sqlite3
// calls, then prints how the two compare. main opens a database in a temporary directory, inserts
// one large session row and only then runs the benchmarks, which share that database through g_db.
// Each benchmark times just its own span with a steady clock and stores a mean under a text key.
// After the runs, print_ratio looks the keys up in pairs, so a key built in a benchmark must match
// the one spelled out in main.
std::shared_ptr<DatabaseState> g_db;
// Mean seconds per iteration, keyed by strings such as "batch/2/raw" or "query/commands".
std::map<std::string, double> g_mean_seconds;

constexpr int kInserts = 1000;
constexpr int kDataPoints = 3600;
constexpr const char* kInsertSql = "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES (?1, ?2, ?3, ?4)";
constexpr const char* kSessionSql = "SELECT * FROM roast_sessions WHERE id = ?1";

// Takes the database lock for this one statement, so callers let go of their own guard first. The
// result code is dropped.
void exec(const char* sql) {
  auto guard = g_db->lock();
  sqlite3_exec(guard.connection(), sql, nullptr, nullptr, nullptr);
}

// Zero turns syncs off and any other value selects FULL. The setting stays on the connection after
// the benchmark ends, which is why each batch benchmark sets it again before its loop.
void set_sync(int mode) { exec(mode == 0 ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL"); }

// Params follow ?1 to ?4: for i = 999 the row is "bench", 999, "air", 499.5. The session "bench"
// is not the one main inserts ("bench-session"), so a foreign key check on that column would
// reject these rows.
std::vector<ExecuteRequest> insert_batch() {
  std::vector<ExecuteRequest> batch(kInserts);
  for (int i = 0; i < kInserts; ++i) {
    batch[i].sql = kInsertSql;
    batch[i].params = {"bench", i, "air", i * 0.5};
  }
  return batch;
}

// Google Benchmark may call a benchmark function several times while it settles on an iteration
// count. Each call overwrites the entry, so the mean of the last call is the one printed.
void record(benchmark::State& state, const std::string& name, double total_seconds) {
  g_mean_seconds[name] = total_seconds / static_cast<double>(state.iterations());
}

void BM_Batch1000Commands(benchmark::State& state) {
  set_sync(static_cast<int>(state.range(0)));
  const auto batch = insert_batch();
  double total = 0;
  for (auto _ : state) {
    auto input = batch;  // the command takes its list by value, as decoded
    // The clock starts after the copy of the batch, so copying 1,000 requests is not charged to
    // the command.
    const auto start = std::chrono::steady_clock::now();
    auto reply = brimvale::db_execute_batch_command(std::move(input), *g_db);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!reply.ok()) {
      state.SkipWithError(reply.error().message().c_str());
      break;
    }
    benchmark::DoNotOptimize(reply);
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
    // Runs after the time is taken, so the cleanup is not measured and the next iteration again
    // starts with an empty table.
    exec("DELETE FROM roast_setpoints");
  }
  record(state, "batch/" + std::to_string(state.range(0)) + "/commands", total);
}
// Arg(2) runs with synchronous=FULL, Arg(0) with OFF. Manual time makes the reported figure the
// span passed to SetIterationTime, without the copy and the DELETE.
BENCHMARK(BM_Batch1000Commands)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Batch1000RawApi(benchmark::State& state) {
  set_sync(static_cast<int>(state.range(0)));
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      // Taking and releasing the lock falls inside the timed span. The inner block ends the
      // guard's life before exec locks again for the DELETE.
      auto guard = g_db->lock();
      sqlite3* db = guard.connection();
      sqlite3_exec(db, "PRAGMA foreign_keys=OFF", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      for (int i = 0; i < kInserts; ++i) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, kInsertSql, -1, &stmt, nullptr);
        // SQLITE_STATIC spares SQLite a copy; it is valid here because a string literal outlives
        // the statement.
        sqlite3_bind_text(stmt, 1, "bench", -1, SQLITE_STATIC);
        sqlite3_bind_int64(stmt, 2, i);
        sqlite3_bind_text(stmt, 3, "air", -1, SQLITE_STATIC);
        sqlite3_bind_double(stmt, 4, i * 0.5);
        if (sqlite3_step(stmt) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        benchmark::DoNotOptimize(sqlite3_changes64(db));
        benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
        sqlite3_finalize(stmt);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_exec(db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
    exec("DELETE FROM roast_setpoints");
  }
  record(state, "batch/" + std::to_string(state.range(0)) + "/raw", total);
}
BENCHMARK(BM_Batch1000RawApi)->Arg(2)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuerySessionCommands(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    brimvale::QueryRequest request{kSessionSql, {"bench-session"}};
    const auto start = std::chrono::steady_clock::now();
    auto reply = brimvale::db_query_command(std::move(request), *g_db);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // The stored points alone come to more than 150,000 characters, so a reply under 100,000 bytes
    // means the row was not returned. Without this check an empty result would count as a very
    // fast query.
    if (!reply.ok() || reply->size() < 100000) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  record(state, "query/commands", total);
}
BENCHMARK(BM_QuerySessionCommands)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_QuerySessionRawApi(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // Counts the text bytes read, so that the check after the timed span can tell a full row from
    // a missing one.
    std::size_t bytes = 0;
    {
      auto guard = g_db->lock();
      sqlite3* db = guard.connection();
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, kSessionSql, -1, &stmt, nullptr);
      sqlite3_bind_text(stmt, 1, "bench-session", -1, SQLITE_STATIC);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
          benchmark::DoNotOptimize(sqlite3_column_name(stmt, c));
          switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c)); break;
            case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(stmt, c)); break;
            case SQLITE_TEXT: {
              // SQLite's text pointer is valid only until the next step or finalize, so the value
              // is copied out, with its length taken from SQLite.
              std::string text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                               static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
              bytes += text.size();
              benchmark::DoNotOptimize(text);
              break;
            }
            default: break;
          }
        }
      }
      sqlite3_finalize(stmt);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (bytes < 100000) {
      state.SkipWithError("query failed");
      break;
    }
    state.SetIterationTime(elapsed.count());
    total += elapsed.count();
  }
  record(state, "query/raw", total);
}
BENCHMARK(BM_QuerySessionRawApi)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Builds one JSON array of arrays, with a comma before every point but the first. Point 0 is
// [0.0,100.00,200.00,8.25,60.0,40.0,55.0,1.25]; point 3599 starts 3599.0,207.97,235.99,4.65. The
// longest point takes about 50 characters, well within the 128-byte buffer.
std::string data_points_json() {
  std::string text = "[";
  char point[128];
  for (int i = 0; i < kDataPoints; ++i) {
    std::snprintf(point, sizeof point, "%s[%d.0,%.2f,%.2f,%.2f,60.0,40.0,55.0,1.25]", i ? "," : "", i,
                  100 + i * 0.03, 200 + i * 0.01, 8.25 - i * 0.001);
    text += point;
  }
  return text + "]";
}

// Prints nothing when either mean is missing, as after a --benchmark_filter run that left one side
// out, or when the raw mean is not positive, which would spoil the division. Means of 0.0062 s and
// 0.0050 s print as 6.200 ms, 5.000 ms and ratio 1.24.
void print_ratio(const char* label, const std::string& ours, const std::string& raw) {
  if (!g_mean_seconds.count(ours) || !g_mean_seconds.count(raw) || g_mean_seconds[raw] <= 0) return;
  std::printf("%s: commands %.3f ms, raw %.3f ms, ratio %.2f\n", label, g_mean_seconds[ours] * 1e3,
              g_mean_seconds[raw] * 1e3, g_mean_seconds[ours] / g_mean_seconds[raw]);
}

}  // namespace

int main(int argc, char** argv) {
  // The process id in the name keeps two simultaneous runs out of each other's database.
  const auto dir = std::filesystem::temp_directory_path() / ("db_commands_bench_" + std::to_string(::getpid()));
  auto opened = brimvale::open_database(dir);
  if (!opened) {
    std::fprintf(stderr, "cannot open the database: %s\n", opened.error().message().c_str());
    return 1;
  }
  g_db = std::move(opened).value();
  // This is the row both query benchmarks select by id. The batch benchmarks' cleanup empties only
  // roast_setpoints, so it survives them.
  auto inserted = brimvale::run_execute(
      *g_db,
      "INSERT INTO roast_sessions (id, start_time, bean_name, notes, data_points_json, control_events_json, "
      "events_json) VALUES (?1, '2025-03-14T09:26:53Z', 'Kenya AA', 'bench', ?2, '[[30.0,3,50.0]]', "
      "'[{\"type\":\"charge\",\"time\":0.0,\"bt\":null,\"et\":null,\"auto\":true}]')",
      {"bench-session", data_points_json()});
  if (!inserted) {
    std::fprintf(stderr, "cannot insert the session: %s\n", inserted.error().message().c_str());
    return 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratio("db_execute_batch 1000 inserts, shipped sync", "batch/2/commands", "batch/2/raw");
  print_ratio("db_execute_batch 1000 inserts, no sync", "batch/0/commands", "batch/0/raw");
  print_ratio("db_query one session row, 3600 points", "query/commands", "query/raw");
  // Drops this reference to the database before its directory is deleted, so the files are not
  // removed while g_db still holds them open.
  g_db.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
