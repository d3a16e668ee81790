// Import of a one-hour, 1 Hz roast log with four extra devices, against the
// way the originating program reads the same file: Python's
// ast.literal_eval under /usr/bin/python3. Prints our mean time per import
// and the ratio python / ours from one run, in wall time ("ratio") and in
// CPU time ("cpu_ratio", steadier on a busy machine).
//
// The log is made by alog_bench_log.py (repr() of a dict) into a temporary
// folder. The parser's "[alog]" diagnostics go to /dev/null during the run;
// their writes are still part of each import.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "alog/alog_reader.h"

namespace {

std::string g_log_path;
double g_python_seconds = 0;
double g_python_cpu_seconds = 0;

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Best of five read + literal_eval runs inside one interpreter, so that the
// interpreter's start-up is not counted against it: wall and CPU seconds.
bool time_python_literal_eval(const std::string& path) {
  const std::string command =
      "/usr/bin/python3 -c 'import ast,sys,time\n"
      "wall = cpu = 1e9\n"
      "for _ in range(5):\n"
      "    t, c = time.perf_counter(), time.process_time()\n"
      "    ast.literal_eval(open(sys.argv[1], encoding=\"utf-8\").read())\n"
      "    wall = min(wall, time.perf_counter() - t)\n"
      "    cpu = min(cpu, time.process_time() - c)\n"
      "print(wall, cpu)' '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  const bool read = std::fscanf(pipe, "%lf %lf", &g_python_seconds, &g_python_cpu_seconds) == 2;
  pclose(pipe);
  return read;
}

void BM_ImportOneHourLog(benchmark::State& state) {
  double total_seconds = 0;
  double total_cpu_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    auto result = brimvale::read_alog_file(g_log_path);
    total_cpu_seconds += thread_cpu_seconds() - cpu_start;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!result.ok() || result->point_count == 0) {
      state.SkipWithError("import failed");
      break;
    }
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(elapsed.count());
    total_seconds += elapsed.count();
  }
  const double mean_seconds = total_seconds / static_cast<double>(state.iterations());
  const double mean_cpu_seconds = total_cpu_seconds / static_cast<double>(state.iterations());
  state.counters["python_ms"] = g_python_seconds * 1e3;
  state.counters["ours_ms"] = mean_seconds * 1e3;
  state.counters["ratio"] = mean_seconds > 0 ? g_python_seconds / mean_seconds : 0;
  state.counters["cpu_ratio"] = mean_cpu_seconds > 0 ? g_python_cpu_seconds / mean_cpu_seconds : 0;
}
BENCHMARK(BM_ImportOneHourLog)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto dir = std::filesystem::temp_directory_path() / ("alog_import_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  g_log_path = (dir / "one_hour.alog").string();
  const std::string make = "/usr/bin/python3 '" BRIMVALE_SOURCE_DIR "/tests/bench/alog_bench_log.py' '" + g_log_path + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the benchmark log\n");
    return 1;
  }
  if (!time_python_literal_eval(g_log_path)) {
    std::fprintf(stderr, "cannot time /usr/bin/python3\n");
    return 1;
  }
  std::printf("log: %s (%ju bytes); python ast.literal_eval best of 5: %.1f ms (cpu %.1f ms)\n", g_log_path.c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(g_log_path)), g_python_seconds * 1e3,
              g_python_cpu_seconds * 1e3);
  std::fflush(stdout);

  const int saved_stderr = dup(2);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  dup2(saved_stderr, 2);
  std::filesystem::remove_all(dir);
  return 0;
}
