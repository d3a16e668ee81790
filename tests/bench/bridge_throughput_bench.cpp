// What the loopback bridge carries in bulk, each against its own reference
// in the same run:
//
//   BM_BarePush                 a plain Beast WebSocket server pushing
//                               roasting:data-sized messages as fast as one
//                               client reads them (messages per second)
//   BM_ReplayEventsOverBridge   brimvale --browser replaying a one-hour log at
//                               full speed: roasting:data events per second
//                               delivered to the page, and how many of the
//                               3,600 arrived (the outgoing queue drops the
//                               oldest events of a page that falls behind)
//   BM_ImportAlone              reading and parsing the one-hour log with
//                               four extra devices, in process
//   BM_ImportOverBridge         import_artisan of the same log from the page:
//                               request to the whole reply received, and
//                               ("parsed") to the reply parsed as JSON
//
//   build/tests/bridge_throughput_bench   (prints the ratios at the end)

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

#include "alog/alog_reader.h"
#include "process_cpu.h"
#include "support/app_process.h"
#include "support/loopback_client.h"

namespace brimvale::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Measures how fast the loopback bridge delivers replay events and import replies, beside a bare
// WebSocket push and an in-process import. main() first writes two logs into a temporary folder
// and leaves their paths in globals, which the replay and import benchmarks read. The two bridge
// benchmarks start their own application process and act as its page through PageClient. Results
// travel as iteration times and as named counters. RatioReporter gathers both by benchmark name
// and prints the ratios once the last benchmark has ended.
constexpr int kHourPoints = 3600;
std::string g_import_log;  // one hour, four extra devices (alog_bench_log.py)
std::string g_replay_log;  // one hour, BT and ET only

// A roasting:data envelope as the bridge sends it during a replay.
const std::string kDataEnvelope =
    R"({"event":"roasting:data","id":123,"payload":{"sessionId":"replay","timestamp":1234.0,"bt":201.3,)"
    R"("et":233.8,"ror":9.4,"airRor":null,"power":null,"airflow":null,"drumSpeed":null,"pressure":null}})";

// The reference: on "go N" it writes N envelopes back to back.
class PushServer {
 public:
  // Port 0 lets the system pick a free port, which is read back for port(). The acceptor is
  // already listening when the constructor returns, so a client can connect before the thread
  // reaches accept().
  PushServer() : acceptor_(io_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      beast::error_code ec;
      tcp::socket socket(io_);
      acceptor_.accept(socket, ec);
      if (ec) return;
      // Sends small messages at once instead of holding them back for acknowledgements, which
      // would distort the rate.
      socket.set_option(tcp::no_delay(true), ec);
      websocket::stream<tcp::socket> ws(std::move(socket));
      ws.accept(ec);
      beast::flat_buffer buffer;
      while (!ec) {
        // Blocks until the next command. When the client goes away the read fails, and that is how
        // the thread normally ends.
        ws.read(buffer, ec);
        if (ec) break;
        // Skips the three characters of "go ", so "go 3600" gives 3600.
        const int count = std::atoi(beast::buffers_to_string(buffer.data()).c_str() + 3);
        // read() appends to the buffer, so the handled command has to be removed before the next
        // one arrives.
        buffer.consume(buffer.size());
        ws.text(true);
        for (int i = 0; i < count && !ec; ++i) ws.write(net::buffer(kDataEnvelope), ec);
      }
    });
  }
  // join() waits for the serving loop to end, so the client's connection must be gone first.
  // BM_BarePush declares its client after the server, and locals are destroyed in reverse order.
  ~PushServer() {
    beast::error_code ec;
    acceptor_.close(ec);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  net::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

void BM_BarePush(benchmark::State& state) {
  PushServer server;
  const std::string origin = "127.0.0.1:" + std::to_string(server.port());
  auto opened = PageClient::open(server.port(), {origin, "", ""});
  if (!opened.client) return state.SkipWithError("cannot connect to the push server");
  double total_seconds = 0;
  // One iteration is a single "go 3600" followed by 3,600 reads. Connecting and the WebSocket
  // handshake happened earlier and are not timed.
  for (auto _ : state) {
    const auto start = Clock::now();
    opened.client->send_text("go " + std::to_string(kHourPoints));
    for (int i = 0; i < kHourPoints; ++i) {
      if (!opened.client->read()) return state.SkipWithError("the push stopped");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    total_seconds += seconds;
  }
  // Total messages over total time: 30 iterations of 3,600 are 108,000 messages, so 0.5 s in all
  // would give 216,000 per second.
  state.counters["events_per_s"] = kHourPoints * static_cast<double>(state.iterations()) / total_seconds;
}

// One application and one page connection serve all iterations. Each iteration starts a replay,
// counts data events until the completion message, then stops the replay and reads up to the stop
// reply, so that leftovers are not counted in the next round.
void BM_ReplayEventsOverBridge(benchmark::State& state) {
  std::string why_not;
  auto app = start_browser_app(&why_not);
  if (!app) return state.SkipWithError(why_not.c_str());
  auto opened = PageClient::open(app->port, page_headers(app->port, app->token));
  if (!opened.client) return state.SkipWithError("the page was not admitted");
  PageClient& page = *opened.client;
  int call_id = 1;
  double cpu_seconds = 0;
  double total_seconds = 0;
  int total_events = 0;
  for (auto _ : state) {
    const double cpu_before = process_cpu_seconds(app->process->pid());
    // The id is incremented before use, so start calls carry 2, 3 and so on, and id 1 stays free
    // for replay_stop below. dump() quotes and escapes the path for JSON.
    const std::string start_call = R"({"id":)" + std::to_string(++call_id) +
                                   R"(,"cmd":"replay_start","args":{"request":{"path":)" +
                                   nlohmann::json(g_replay_log).dump() + R"(,"speed":1e9}}})";
    page.send_text(start_call);
    int data = 0;
    Clock::time_point first, last;
    for (;;) {
      auto message = page.read(std::chrono::seconds(60));
      if (!message) return state.SkipWithError("the replay did not finish");
      // rfind with position 0 tests the prefix only. Parsing the JSON here would add the client's
      // own cost to the measured rate.
      if (message->rfind(R"({"event":"roasting:data")", 0) == 0) {
        last = Clock::now();
        // The clock runs from the first event received to the last, which leaves out the start of
        // the replay and the reading of the log.
        if (data++ == 0) first = last;
      } else if (message->find("replay_complete") != std::string::npos) {
        break;
      }
    }
    cpu_seconds += process_cpu_seconds(app->process->pid()) - cpu_before;
    const double seconds = std::chrono::duration<double>(last - first).count();
    state.SetIterationTime(seconds);
    total_seconds += seconds;
    // N events span N - 1 intervals: 3,600 received events count as 3,599 over the measured time.
    total_events += data - 1;
    // Assigned rather than added, so the table shows the count of the last iteration.
    state.counters["delivered"] = data;
    page.send_text(R"({"id":1,"cmd":"replay_stop","args":{}})");
    while (auto reply = page.read()) {
      // Matches the stop call's reply by its id; events still queued ahead of it are read and
      // discarded.
      if (reply->rfind(R"({"id":1,)", 0) == 0) break;
    }
  }
  state.counters["events_per_s"] = total_seconds > 0 ? total_events / total_seconds : 0;
  // brimvale's CPU per event, reading the log included (a small share).
  state.counters["server_cpu_us"] = cpu_seconds * 1e6 / (kHourPoints * static_cast<double>(state.iterations()));
}

// Uses the library's own timing, which yields both wall and CPU time. The reporter needs the two
// as references for the import's time ratio and CPU ratio.
void BM_ImportAlone(benchmark::State& state) {
  for (auto _ : state) {
    auto result = read_alog_file(g_import_log);
    if (!result.ok()) return state.SkipWithError("import failed");
    benchmark::DoNotOptimize(result);
  }
}

void BM_ImportOverBridge(benchmark::State& state) {
  std::string why_not;
  auto app = start_browser_app(&why_not);
  if (!app) return state.SkipWithError(why_not.c_str());
  auto opened = PageClient::open(app->port, page_headers(app->port, app->token));
  if (!opened.client) return state.SkipWithError("the page was not admitted");
  const std::string call =
      R"({"id":7,"cmd":"import_artisan","args":{"request":{"path":)" + nlohmann::json(g_import_log).dump() + "}}}";
  double parsed_seconds = 0;
  // Taken after the page is connected, so the application's start-up is not charged to the
  // imports.
  const double cpu_before = process_cpu_seconds(app->process->pid());
  for (auto _ : state) {
    const auto start = Clock::now();
    opened.client->send_text(call);
    auto reply = opened.client->read(std::chrono::seconds(30));
    // The next message read is taken as the reply. An answer without "ok":true ends the benchmark
    // as failed.
    if (!reply || reply->find(R"("ok":true)") == std::string::npos) return state.SkipWithError("no import reply");
    const auto received = Clock::now();
    auto json = nlohmann::json::parse(*reply);
    benchmark::DoNotOptimize(json);
    // Measured from the same start as the reply, so parsed_ms includes the round trip as well as
    // the JSON parsing.
    parsed_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["reply_bytes"] = static_cast<double>(reply->size());
    // Ends at the moment of receipt; the client's parsing stays out of the iteration time.
    state.SetIterationTime(std::chrono::duration<double>(received - start).count());
  }
  state.counters["parsed_ms"] = parsed_seconds * 1e3 / static_cast<double>(state.iterations());
  // What one import costs brimvale in CPU, reading to writing the reply.
  state.counters["server_cpu_ms"] =
      (process_cpu_seconds(app->process->pid()) - cpu_before) * 1e3 / static_cast<double>(state.iterations());
}

// Manual time makes SetIterationTime() the reported time. The push and the replay run a fixed 30
// rounds, while the imports repeat for at least two seconds.
BENCHMARK(BM_BarePush)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayEventsOverBridge)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAlone)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOverBridge)->MinTime(2.0)->UseManualTime()->Unit(benchmark::kMillisecond);

// The usual table, then the figures to watch.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Prints the normal table rows and keeps the figures, because Finalize() is given no runs of its
  // own.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // The library appends settings to the name, so "BM_BarePush/iterations:30/manual_time" is
      // cut to "BM_BarePush". Without a slash the whole name is kept.
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      // Time per iteration in the benchmark's own unit. It is milliseconds for all four, which
      // lets the values be divided by one another.
      ms_[name] = run.GetAdjustedRealTime();
      cpu_ms_[name] = run.GetAdjustedCPUTime();
      for (const auto& [key, counter] : run.counters) counters_[name + "." + key] = counter.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Looking up a missing key yields 0, so a benchmark that was filtered out or failed suppresses
    // its ratio line instead of dividing by zero.
    const double bridge = counters_["BM_ReplayEventsOverBridge.events_per_s"];
    const double bare = counters_["BM_BarePush.events_per_s"];
    if (bridge > 0 && bare > 0)
      std::printf("roasting:data events: bridge %.0f/s (%.0f of %d delivered), bare push %.0f/s, ratio %.2f\n", bridge,
                  counters_["BM_ReplayEventsOverBridge.delivered"], kHourPoints, bare, bridge / bare);
    const double alone = ms_["BM_ImportAlone"];
    const double over = ms_["BM_ImportOverBridge"];
    const double alone_cpu = cpu_ms_["BM_ImportAlone"];
    const double server_cpu = counters_["BM_ImportOverBridge.server_cpu_ms"];
    if (alone > 0 && over > 0)
      std::printf("import of one hour: alone %.2f ms, over the bridge %.2f ms (parsed %.2f ms), ratio %.2f; "
                  "cpu alone %.2f ms, brimvale's cpu per import %.2f ms, cpu ratio %.2f\n",
                  alone, over, counters_["BM_ImportOverBridge.parsed_ms"], over / alone, alone_cpu, server_cpu,
                  alone_cpu > 0 ? server_cpu / alone_cpu : 0);
  }

 private:
  std::map<std::string, double> ms_;
  std::map<std::string, double> cpu_ms_;
  // Keyed by benchmark and counter, as in "BM_BarePush.events_per_s".
  std::map<std::string, double> counters_;
};

// Python repr of a one-hour log with BT and ET only, for the replay.
void write_replay_log(const std::string& path) {
  std::string timex, bt, et;
  for (int i = 0; i < kHourPoints; ++i) {
    const char* sep = i ? ", " : "";
    timex += sep + std::to_string(i) + ".0";
    // Integer division makes the curves rise in steps: BT goes from 90.5 to 209.5 (90 + 3599 / 30)
    // and ET from 180.5 to 239.5.
    bt += sep + std::to_string(90 + i / 30) + ".5";
    et += sep + std::to_string(180 + i / 60) + ".5";
  }
  // ET goes into temp1 and BT into temp2. The temporary stream is closed at the end of this
  // statement, so the file is complete before a benchmark opens it.
  std::ofstream(path) << "{'title': 'One hour', 'mode': 'C', 'samplinginterval': 1.0, "
                         "'timeindex': [0, 0, 0, 0, 0, 0, 0, 0], 'timex': [" << timex << "], 'temp1': [" << et
                      << "], 'temp2': [" << bt << "]}";
}

}  // namespace
}  // namespace brimvale::test

int main(int argc, char** argv) {
  using namespace brimvale::test;
  // The process id keeps simultaneous runs out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("bridge_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  g_import_log = (dir / "one_hour_devices.alog").string();
  g_replay_log = (dir / "one_hour.alog").string();
  const std::string make =
      "/usr/bin/python3 '" BRIMVALE_SOURCE_DIR "/tests/bench/alog_bench_log.py' '" + g_import_log + "'";
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the benchmark log\n");
    return 1;
  }
  write_replay_log(g_replay_log);

  // The roast-log parser's "[alog]" diagnostics would flood the table.
  const int saved_stderr = dup(2);
  const int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, 2);
  benchmark::Initialize(&argc, argv);
  // Takes the place of the default console reporter. Its Finalize() runs after the last benchmark
  // and prints the ratios.
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  dup2(saved_stderr, 2);
  // The benchmarks open the logs by path in their iterations, so the folder can go only after they
  // have finished.
  std::filesystem::remove_all(dir);
  return 0;
}
