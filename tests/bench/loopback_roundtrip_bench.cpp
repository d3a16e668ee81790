// Round trip of a trivial command over the loopback bridge against a bare
// Beast WebSocket echo in the same run, both over 127.0.0.1 with the same
// client. The ratio (bridge / echo) is what to watch: it prices the shell
// core's dispatch, the task pool hop and the write path. serial_list_ports
// runs on a pool thread (as every command that may block does);
// plugin:app|version is answered on the io thread.
//
//   build/tests/loopback_roundtrip_bench

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "process_cpu.h"
#include "support/app_process.h"
#include "support/loopback_client.h"

namespace brimvale::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr const char* pool_call = R"({"id":1,"cmd":"serial_list_ports","args":{}})";
constexpr const char* io_thread_call = R"({"id":1,"cmd":"plugin:app|version","args":{}})";

// The reference: a WebSocket server that echoes each text message, on its
// own thread, written the plain Beast way.
class EchoServer {
 public:
  EchoServer() : acceptor_(io_, tcp::endpoint(net::ip::address_v4::loopback(), 0)) {
    port_ = acceptor_.local_endpoint().port();
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~EchoServer() {
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

  // CPU seconds the echo thread has used: the reference for brimvale's own
  // CPU per call, priced by the same kernel on the same machine.
  double cpu_seconds() {
    clockid_t clock{};
    timespec now{};
    if (pthread_getcpuclockid(thread_.native_handle(), &clock) != 0 || clock_gettime(clock, &now) != 0) return 0;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

 private:
  struct Session : std::enable_shared_from_this<Session> {
    explicit Session(tcp::socket socket) : ws(std::move(socket)) {}
    void start() {
      ws.async_accept([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->read();
      });
    }
    void read() {
      ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
        if (ec) return;
        self->ws.text(self->ws.got_text());
        self->ws.async_write(self->buffer.data(), [self](beast::error_code ec, std::size_t) {
          if (ec) return;
          self->buffer.consume(self->buffer.size());
          self->read();
        });
      });
    }
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer buffer;
  };

  void accept() {
    acceptor_.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (!ec) {
        socket.set_option(tcp::no_delay(true), ec);
        std::make_shared<Session>(std::move(socket))->start();
      }
      accept();
    });
  }

  net::io_context io_;
  tcp::acceptor acceptor_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

void round_trips(benchmark::State& state, PageClient& client, const char* call = pool_call) {
  for (auto _ : state) {
    if (!client.send_text(call) || !client.read()) {
      state.SkipWithError("the connection failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareWebSocketEcho(benchmark::State& state) {
  EchoServer server;
  const std::string origin = "127.0.0.1:" + std::to_string(server.port());
  auto opened = PageClient::open(server.port(), {origin, "", ""});
  if (!opened.client) return state.SkipWithError("cannot connect to the echo server");
  const double cpu_before = server.cpu_seconds();
  round_trips(state, *opened.client);
  state.counters["server_cpu_us"] =
      (server.cpu_seconds() - cpu_before) * 1e6 / static_cast<double>(state.iterations());
}

void bridge_round_trips(benchmark::State& state, const char* call) {
  std::string why_not;
  auto app = start_browser_app(&why_not);
  if (!app) return state.SkipWithError(why_not.c_str());
  auto opened = PageClient::open(app->port, page_headers(app->port, app->token));
  if (!opened.client) return state.SkipWithError("the page was not admitted");
  const double cpu_before = process_cpu_seconds(app->process->pid());
  round_trips(state, *opened.client, call);
  // brimvale's own CPU per call: steadier than wall time on a busy machine.
  state.counters["server_cpu_us"] =
      (process_cpu_seconds(app->process->pid()) - cpu_before) * 1e6 / static_cast<double>(state.iterations());
}

void BM_LoopbackCommandRoundTrip(benchmark::State& state) { bridge_round_trips(state, pool_call); }
void BM_LoopbackBuiltinRoundTrip(benchmark::State& state) { bridge_round_trips(state, io_thread_call); }

BENCHMARK(BM_BareWebSocketEcho)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoopbackCommandRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LoopbackBuiltinRoundTrip)->UseRealTime()->MinTime(2.0);

// Prints the usual table, then the ratio of the two mean round-trip times.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
      if (!run.error_occurred && run.iterations > 0) ns_per_trip_[name] = run.GetAdjustedRealTime();
      if (auto cpu = run.counters.find("server_cpu_us"); cpu != run.counters.end()) server_cpu_us_[name] = cpu->second;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double echo = ns_per_trip_["BM_BareWebSocketEcho"];
    const struct {
      const char* name;
      const char* label;
    } lines[] = {{"BM_LoopbackCommandRoundTrip", "pool thread"}, {"BM_LoopbackBuiltinRoundTrip", "io thread"}};
    for (const auto& line : lines) {
      const double bridge = ns_per_trip_[line.name];
      if (echo <= 0 || bridge <= 0) continue;
      std::printf(
          "round trip (%s): bridge %.1f us, bare echo %.1f us, ratio %.2f; cpu per call: brimvale %.1f us, echo "
          "server %.1f us\n",
          line.label, bridge / 1000.0, echo / 1000.0, bridge / echo, server_cpu_us_[line.name],
          server_cpu_us_["BM_BareWebSocketEcho"]);
    }
  }

 private:
  std::map<std::string, double> ns_per_trip_;
  std::map<std::string, double> server_cpu_us_;
};

}  // namespace
}  // namespace brimvale::test

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  brimvale::test::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
