// Replay of a one-hour, 1 Hz roast log through the command surface, with the
// events taken where the page would receive them (the shell's event
// listener, as envelopes).
//
//   BM_ReplayOneHourAt128x   real pacing: events per second delivered, and
//                            the pacing error of each gap between two data
//                            points against the recorded gap / 128 (p50,
//                            p99, max) and the drift of the whole run.
//   BM_ReplayUnpaced         the same log at a speed that leaves no wait:
//                            how many events per second the path carries.
//
// Run: build-*/tests/replay_pacing_bench (about 30 s).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_format.h"
#include "shell/shell_core.h"
#include "support/inproc_app.h"

namespace {

using Clock = std::chrono::steady_clock;
using brimvale::testing_support::InprocApp;

constexpr int kPoints = 3600;       // one hour at 1 Hz
constexpr double kSampleS = 1.0;

std::string number_list(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + brimvale::format_json_number(values[i]);
  return out + "]";
}

// Python repr of an Artisan log: BT and ET curves, burner, fan and damper
// changes every few minutes.
std::string write_hour_log(const std::filesystem::path& dir) {
  std::vector<double> timex, bt, et;
  for (int i = 0; i < kPoints; ++i) {
    timex.push_back(i * kSampleS);
    bt.push_back(std::round((90 + 130 * (1 - std::exp(-i / 900.0))) * 10) / 10);
    et.push_back(std::round((180 + 60 * (1 - std::exp(-i / 600.0))) * 10) / 10);
  }
  std::string events = "[", types = "[", values = "[";
  for (int i = 0, k = 0; i < kPoints; i += 180, ++k) {
    events += (k ? ", " : "") + std::to_string(i);
    types += (k ? ", " : "") + std::to_string(k % 4);
    values += (k ? ", " : "") + std::to_string(2 + k % 8) + ".0";
  }
  const std::string text = "{'title': 'One hour', 'mode': 'C', 'samplinginterval': 1.0, "
                           "'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], 'timex': " + number_list(timex) +
                           ", 'temp1': " + number_list(et) + ", 'temp2': " + number_list(bt) +
                           ", 'specialevents': " + events + "], 'specialeventstype': " + types +
                           "], 'specialeventsvalue': " + values + "]}";
  std::filesystem::create_directories(dir);
  const auto path = dir / "one_hour.alog";
  std::ofstream(path) << text;
  return path.string();
}

struct Arrivals {
  std::mutex mutex;
  std::condition_variable finished_cv;
  std::vector<Clock::time_point> data;
  std::size_t events = 0;
  bool finished = false;
  Clock::time_point finished_at;
};

// Replays the log at `speed` and answers the arrival time of every data point.
Arrivals& replay(InprocApp& app, const std::string& path, double speed, Arrivals& arrivals) {
  arrivals.data.reserve(kPoints);
  app.core().set_event_listener([&arrivals](std::string envelope) {
    const auto now = Clock::now();
    std::lock_guard<std::mutex> hold(arrivals.mutex);
    ++arrivals.events;
    if (envelope.rfind(R"({"event":"roasting:data")", 0) == 0) {
      arrivals.data.push_back(now);
    } else if (envelope.find("replay_complete") != std::string::npos) {
      arrivals.finished = true;
      arrivals.finished_at = now;
      arrivals.finished_cv.notify_all();
    }
  });
  auto started = app.call("replay_start", {{"request", {{"path", path}, {"speed", speed}}}});
  if (!started.ok) return arrivals;
  std::unique_lock<std::mutex> lock(arrivals.mutex);
  arrivals.finished_cv.wait_for(lock, std::chrono::minutes(2), [&] { return arrivals.finished; });
  return arrivals;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void BM_ReplayOneHourAt128x(benchmark::State& state) {
  InprocApp app;
  const std::string path = write_hour_log(app.data_home() / "bench");
  const double speed = 128;
  for (auto _ : state) {
    Arrivals arrivals;
    replay(app, path, speed, arrivals);
    if (!arrivals.finished || arrivals.data.size() != kPoints) {
      state.SkipWithError("the replay did not deliver every point");
      return;
    }
    const double ideal_gap_ms = kSampleS * 1000 / speed;
    std::vector<double> error_ms;
    for (std::size_t i = 1; i < arrivals.data.size(); ++i) {
      const double gap_ms = std::chrono::duration<double, std::milli>(arrivals.data[i] - arrivals.data[i - 1]).count();
      error_ms.push_back(std::fabs(gap_ms - ideal_gap_ms));
    }
    const double run_s = std::chrono::duration<double>(arrivals.data.back() - arrivals.data.front()).count();
    const double ideal_run_s = (kPoints - 1) * kSampleS / speed;
    state.SetIterationTime(run_s);
    state.counters["events_per_s"] = static_cast<double>(arrivals.events) / run_s;
    state.counters["data_points_per_s"] = (kPoints - 1) / run_s;
    state.counters["gap_err_p50_ms"] = percentile(error_ms, 0.50);
    state.counters["gap_err_p99_ms"] = percentile(error_ms, 0.99);
    state.counters["gap_err_max_ms"] = percentile(error_ms, 1.0);
    state.counters["run_s"] = run_s;
    state.counters["drift_s"] = run_s - ideal_run_s;  // above 0: slower than recorded / 128
    app.call("replay_stop");
  }
}
BENCHMARK(BM_ReplayOneHourAt128x)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_ReplayUnpaced(benchmark::State& state) {
  InprocApp app;
  const std::string path = write_hour_log(app.data_home() / "bench");
  for (auto _ : state) {
    Arrivals arrivals;
    replay(app, path, 1e9, arrivals);
    if (!arrivals.finished || arrivals.data.empty()) {
      state.SkipWithError("the replay did not finish");
      return;
    }
    const double run_s = std::chrono::duration<double>(arrivals.finished_at - arrivals.data.front()).count();
    state.SetIterationTime(run_s);
    state.counters["events_per_s"] = static_cast<double>(arrivals.events) / run_s;
    app.call("replay_stop");
  }
}
BENCHMARK(BM_ReplayUnpaced)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
