// Reads per second of our protocol clients against the anchors on the same
// loopback server: our Modbus client vs the libmodbus client on the libmodbus
// server, our S7 client vs the npm nodes7 client on the snap7 server.
// Loopback round trips swing with the machine's load, so each benchmark
// alternates rounds of the two clients and sums each side's time: the ratio
// then compares the clients under the same load. Run
// tests/bench/protocol_bench.sh for the figures.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "serial/modbus_client.h"
#include "serial/s7_client.h"
#include "support/peers.h"

namespace {

using namespace std::chrono_literals;
using brimvale::test::PeerProcess;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 8;
constexpr int kReadsPerRound = 3000;

PeerProcess* server(PeerProcess::Kind kind) {
  static std::unique_ptr<PeerProcess> modbus, s7;
  auto& slot = kind == PeerProcess::Kind::Snap7Server ? s7 : modbus;
  if (!slot) {
    std::string why_not;
    if (auto p = PeerProcess::start(kind, &why_not)) slot = std::make_unique<PeerProcess>(std::move(*p));
    else std::fprintf(stderr, "peer unavailable: %s\n", why_not.c_str());
  }
  return slot.get();
}

// Seconds taken by `reads` calls of `read`, or a negative value on failure.
template <class Read>
double time_reads(int reads, Read read) {
  const auto start = Clock::now();
  for (int i = 0; i < reads; ++i) {
    if (!read()) return -1;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(benchmark::State& state, double ours_s, double anchor_s) {
  const double reads = double{kRounds} * kReadsPerRound;
  state.counters["ours_reads_per_s"] = reads / ours_s;
  state.counters["anchor_reads_per_s"] = reads / anchor_s;
  state.counters["ratio"] = anchor_s / ours_s;
}

// 10 input registers per read.
void BM_ModbusReadsVsLibmodbus(benchmark::State& state) {
  auto* peer = server(PeerProcess::Kind::LibmodbusServer);
  if (!peer) return state.SkipWithError("no libmodbus server");
  auto ours = brimvale::ModbusTcpClient::connect(peer->address(), 3000ms, 2000ms, 1);
  modbus_t* ctx = modbus_new_tcp("127.0.0.1", peer->port());
  if (!ours.ok() || !ctx || modbus_connect(ctx) != 0) return state.SkipWithError("connect failed");
  uint16_t values[10];
  double ours_s = 0, anchor_s = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double a = time_reads(kReadsPerRound, [&] { return ours->read_registers(4, 0, 10).ok(); });
      const double b = time_reads(kReadsPerRound, [&] { return modbus_read_input_registers(ctx, 0, 10, values) == 10; });
      if (a < 0 || b < 0) return state.SkipWithError("read failed");
      ours_s += a;
      anchor_s += b;
    }
  }
  modbus_close(ctx);
  modbus_free(ctx);
  report(state, ours_s, anchor_s);
}

// 80 bytes of DB1 per read; nodes7 runs in its own node process per round and
// reports its own time.
void BM_S7ReadsVsNodes7(benchmark::State& state) {
  auto* peer = server(PeerProcess::Kind::Snap7Server);
  if (!peer) return state.SkipWithError("no snap7 server");
  std::fflush(stderr);
  auto ours = brimvale::S7Client::connect(peer->address(), 3000ms, 2000ms);
  if (!ours.ok()) return state.SkipWithError("connect failed");
  double ours_s = 0, anchor_s = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const double a = time_reads(kReadsPerRound, [&] { return ours->read_db(1, 0, 80).ok(); });
      auto out = brimvale::test::run_and_capture({"node", brimvale::test::source_path("tests/bench/nodes7_reads.js"),
                                                  std::to_string(peer->port()), std::to_string(kReadsPerRound)});
      if (a < 0 || !out) return state.SkipWithError("read failed (nodes7 installed by npm ci in tests/peers?)");
      std::istringstream in(*out);
      std::string label;
      double rate = 0;
      in >> label >> rate;
      if (rate <= 0) return state.SkipWithError("nodes7 gave no rate");
      ours_s += a;
      anchor_s += kReadsPerRound / rate;
    }
  }
  report(state, ours_s, anchor_s);
}

BENCHMARK(BM_ModbusReadsVsLibmodbus)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_S7ReadsVsNodes7)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
