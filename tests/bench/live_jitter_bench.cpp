// Poll-period jitter of the live readers against local peers (libmodbus
// Modbus TCP server, snap7 S7 server), and the CPU the application spends
// while connected.
//
// Each run connects a SerialManager with a small register map, collects
// `samples` data points and reports, from the points' own time stamps (taken
// by the reader at the start of each poll):
//   period_ms_p50         median poll period (interval + poll time + oversleep)
//   jitter_ms_p50/p99/max |period - median period|
//   poll_ms_p99           how much longer than the fastest poll the slowest
//                         1 % took (request round trips and processing, up
//                         to the event): separates slow polls from late wake-ups
//   wake_ms_p99           how much later than the earliest wake-up the latest
//                         1 % of pauses ended (the scheduler's share)
//   poll_ms_max           the same for the single slowest poll and the single
//   wake_ms_max           latest wake-up: which of the two made jitter_ms_max
//   cpu_ms_per_s          process CPU time per wall second while connected
// Run: ./live_jitter_bench [--benchmark_filter=...]
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "serial/serial_manager.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using test::PeerProcess;

class TimestampSink final : public EventSink {
 public:
  explicit TimestampSink(std::size_t wanted) : wanted_(wanted) {}
  void emit(std::string_view event, std::string payload) override {
    if (event != "roasting:data") return;
    const double t = nlohmann::json::parse(payload)["timestamp"].get<double>();
    const auto arrived = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> hold(mutex_);
    stamps_.push_back(t);
    arrivals_.push_back(arrived);
    if (stamps_.size() >= wanted_) done_.notify_all();
  }
  std::vector<double> wait() {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return stamps_.size() >= wanted_; });
    return stamps_;
  }
  // Poll start to event, minus the shortest such span: the extra time a poll took.
  std::vector<double> poll_excess_ms() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<double> spans;
    for (std::size_t i = 0; i < stamps_.size(); ++i) {
      spans.push_back(std::chrono::duration<double, std::milli>(arrivals_[i] - arrivals_[0]).count() -
                      (stamps_[i] - stamps_[0]) * 1000);
    }
    const double fastest = *std::min_element(spans.begin(), spans.end());
    for (double& s : spans) s -= fastest;
    return spans;
  }

 private:
  std::size_t wanted_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<double> stamps_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
};

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t i = std::min(v.size() - 1, static_cast<std::size_t>(std::ceil(p * v.size())) - 1);
  return v[i];
}

const char* kModbusMap =
    R"({"protocol":"modbus","sensors":{"bean":{"enabled":true,"address":10,"dataType":"u16","scale":10},)"
    R"("air":{"enabled":true,"address":20,"dataType":"u16","scale":10},)"
    R"("burner":{"enabled":true,"address":3,"dataType":"u16","scale":1,"functionCode":3}}})";
const char* kS7Map =
    R"({"protocol":"s7","dbNumber":1,"readSize":80,"sensors":{"bean":{"enabled":true,"address":10,"dataType":"i16","scale":10},)"
    R"("air":{"enabled":true,"address":12,"dataType":"u16","scale":10},"burner":{"enabled":true,"address":4,"dataType":"u8","scale":1}}})";

// Args: interval in ms, samples, protocol (0 Modbus, 1 S7).
void BM_PollJitter(benchmark::State& state) {
  const auto interval_ms = static_cast<std::uint64_t>(state.range(0));
  const auto samples = static_cast<std::size_t>(state.range(1));
  const bool s7 = state.range(2) == 1;
  std::string why_not;
  auto peer = PeerProcess::start(s7 ? PeerProcess::Kind::Snap7Server : PeerProcess::Kind::LibmodbusServer, &why_not);
  if (!peer) {
    state.SkipWithError(("peer unavailable: " + why_not).c_str());
    return;
  }
  for (auto _ : state) {
    SerialManager manager;
    auto sink = std::make_shared<TimestampSink>(samples + 1);
    auto map = deserialize_register_map(s7 ? kS7Map : kModbusMap);
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    auto info = manager.connect_tcp("127.0.0.1", s7 ? "s7" : "modbus", std::move(map).value(), peer->port(),
                                    interval_ms, AppHandle(sink));
    if (!info.ok()) {
      state.SkipWithError(info.error().message().c_str());
      return;
    }
    const auto stamps = sink->wait();
    const double cpu = cpu_seconds() - cpu_start;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    (void)manager.disconnect_current();

    std::vector<double> periods_ms;
    for (std::size_t i = 1; i < stamps.size(); ++i) periods_ms.push_back((stamps[i] - stamps[i - 1]) * 1000);
    const double median = percentile(periods_ms, 0.5);
    std::vector<double> jitter_ms;
    for (double p : periods_ms) jitter_ms.push_back(std::abs(p - median));
    state.SetIterationTime(wall);
    state.counters["period_ms_p50"] = median;
    state.counters["jitter_ms_p50"] = percentile(jitter_ms, 0.5);
    state.counters["jitter_ms_p99"] = percentile(jitter_ms, 0.99);
    state.counters["jitter_ms_max"] = percentile(jitter_ms, 1.0);
    const auto excess = sink->poll_excess_ms();
    std::vector<double> late_ms;  // period minus the previous poll's span: the pause as slept
    for (std::size_t i = 1; i < stamps.size(); ++i) late_ms.push_back(periods_ms[i - 1] - excess[i - 1]);
    const double earliest = *std::min_element(late_ms.begin(), late_ms.end());
    for (double& l : late_ms) l -= earliest;
    state.counters["poll_ms_p99"] = percentile(excess, 0.99);
    state.counters["wake_ms_p99"] = percentile(late_ms, 0.99);
    state.counters["poll_ms_max"] = percentile(excess, 1.0);
    state.counters["wake_ms_max"] = percentile(late_ms, 1.0);
    state.counters["cpu_ms_per_s"] = cpu * 1000 / wall;
  }
}

// CPU of the application with no connection: the baseline for cpu_ms_per_s.
void BM_IdleCpu(benchmark::State& state) {
  for (auto _ : state) {
    SerialManager manager;
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
    state.counters["cpu_ms_per_s"] = (cpu_seconds() - cpu_start) * 1000 / wall;
  }
}

BENCHMARK(BM_PollJitter)
    ->ArgNames({"interval_ms", "samples", "s7"})
    ->Args({1000, 120, 0})
    ->Args({100, 600, 0})
    ->Args({100, 300, 0})
    ->Args({1000, 60, 1})
    ->Args({100, 600, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace brimvale

BENCHMARK_MAIN();
