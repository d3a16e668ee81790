// Register scans through the command surface against a real Modbus TCP peer
// (pymodbus, holding register i = 1000 + i), with registers changed by a
// second client while the scan runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/modbus_client.h"
#include "support/inproc_app.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::InprocApp;
using testing_support::ReceivedEvent;

// Drives register scans by command and judges them by the events they send. The fixture connects
// the app to its own Modbus peer; a test then starts a scan, waits for a snapshot as the baseline,
// changes a register through a separate client and waits for the change event. That order matters,
// because a value written before the baseline is read becomes part of it and is not reported. A
// stop answers only after the scan's last status is out, so the tests compare the status list
// right after it.
json connect_args(const std::string& protocol, std::uint16_t port) {
  return {{"request",
           {{"portName", ""}, {"baudRate", 0}, {"protocol", protocol}, {"ipAddress", "127.0.0.1"}, {"port", port},
            {"pollIntervalMs", 1000}}}};
}

// Both ends belong to the range: 0 to 299 is 300 registers. A start above the end is an empty
// range.
json scan_args(std::uint16_t start, std::uint16_t end, std::uint64_t interval_ms, std::string protocol = "modbus") {
  return {{"request",
           {{"protocol", protocol}, {"startAddress", start}, {"endAddress", end}, {"scanIntervalMs", interval_ms}}}};
}

// Reads the app's whole event record in order, so events already taken by wait_for_event still
// count.
std::vector<std::string> statuses(const InprocApp& app) {
  std::vector<std::string> out;
  for (const auto& e : app.events_named("register-scan:status")) out.push_back(e.payload["status"]);
  return out;
}

// Waits until the statuses seen so far are `expected`.
bool wait_for_statuses(const InprocApp& app, const std::vector<std::string>& expected,
                       std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole list has to match. If a further status arrives between two polls, the match is
    // missed and the wait runs to its timeout.
    if (statuses(app) == expected) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Waits until a snapshot follows the latest status event: the scan that
// started last has read its baseline, so a write from now on is a change.
// ("scanning" goes out before the scan connects and reads anything.)
bool wait_for_baseline_of_latest_scan(const InprocApp& app, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    // Both searches below need the same list, so it is taken once per pass.
    const auto seen = app.events();
    // Searching from the back finds the newest status first.
    const auto last_status = std::find_if(seen.rbegin(), seen.rend(), [](const ReceivedEvent& e) {
      return e.name == "register-scan:status";
    });
    // Covers only the events newer than that status; getting last_status back means none of them
    // is a snapshot. For scanning, snapshot, stopped, scanning the stretch is empty, and the old
    // snapshot does not count.
    const auto baseline = std::find_if(seen.rbegin(), last_status, [](const ReceivedEvent& e) {
      return e.name == "register-scan:snapshot";
    });
    if (last_status != seen.rend() && baseline != last_status) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Peer and app are new for each test, so registers start at 1000 + i and the event record starts
// empty.
class ScanModbus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    auto peer = test::PeerProcess::start(test::PeerProcess::Kind::PymodbusServer, &why_not);
    if (!peer) GTEST_SKIP() << why_not;
    peer_.emplace(std::move(*peer));
    auto connected = app_.call("serial_connect", connect_args("modbus", peer_->port()));
    ASSERT_TRUE(connected.ok) << connected.error_text();
  }

  // Opens its own connection, so it works even after the app has disconnected. A failed assertion
  // here leaves only this helper; the test goes on and then fails waiting for the change.
  void write_register(std::uint16_t address, std::uint16_t value) {
    auto client = ModbusTcpClient::connect(peer_->address(), 2000ms, 2000ms, 1);
    ASSERT_TRUE(client.ok()) << client.error().display();
    // The client takes a signed value, and the cast keeps the 16 bits: 65535 goes out as -1, which
    // is 0xFFFF on the wire.
    auto written = client->write_single_register(address, static_cast<std::int16_t>(value));
    ASSERT_TRUE(written.ok()) << written.error().display();
  }

  // The next change event for `address`.
  std::optional<json> change_at(std::uint16_t address) {
    // Changes at other addresses are dropped, and each one starts the ten seconds anew.
    while (auto e = app_.wait_for_event("register-scan:change", 10s)) {
      if (e->payload["address"] == address) return e->payload;
    }
    return std::nullopt;
  }

  // Returns silently on timeout, so the caller has to check the statuses itself.
  void wait_for_size(std::size_t n) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (statuses(app_).size() < n && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  }

  InprocApp app_;
  std::optional<test::PeerProcess> peer_;
};

TEST_F(ScanModbus, ReportsRegistersThatChangeWhileScanning) {
  // 300 registers exceed the 125 that one Modbus read may ask for, so the scan has to split the
  // range.
  auto started = app_.call("start_register_scan", scan_args(0, 299, 20));
  ASSERT_TRUE(started.ok) << started.error_text();
  EXPECT_TRUE(started.value.is_null());

  auto scanning = app_.wait_for_event("register-scan:status", 5s);
  ASSERT_TRUE(scanning);
  // Looks at the raw text because comparing parsed JSON would not show the order of the keys.
  EXPECT_EQ(scanning->raw.find(R"("payload":{"status":"scanning","message":null})") != std::string::npos, true)
      << scanning->raw;
  auto baseline = app_.wait_for_event("register-scan:snapshot", 10s);
  ASSERT_TRUE(baseline);
  EXPECT_EQ(baseline->payload, (json{{"total", 300}, {"scanned", 300}, {"errors", 0}}));

  write_register(5, 1006);
  auto binary = change_at(5);
  ASSERT_TRUE(binary);
  EXPECT_EQ(binary->value("area", ""), "holding");
  EXPECT_TRUE((*binary)["dbNumber"].is_null());
  EXPECT_EQ((*binary)["oldValue"], 1005.0);
  EXPECT_EQ((*binary)["newValue"], 1006.0);
  EXPECT_EQ((*binary)["changeType"], "binary");
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  // The timestamp is in milliseconds since the epoch; ten seconds of slack cover the delay between
  // event and check.
  EXPECT_NEAR((*binary)["timestamp"].get<double>(), static_cast<double>(now_ms), 10000.0);

  write_register(299, 65535);  // last register of the range, read by the third request
  auto significant = change_at(299);
  ASSERT_TRUE(significant);
  EXPECT_EQ((*significant)["oldValue"], 1299.0);
  EXPECT_EQ((*significant)["newValue"], 65535.0);  // unsigned
  EXPECT_EQ((*significant)["changeType"], "significant");

  auto stopped = app_.call("stop_register_scan");
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  EXPECT_TRUE(stopped.value.is_null());
  EXPECT_EQ(statuses(app_), (std::vector<std::string>{"scanning", "stopped"}));
}

TEST_F(ScanModbus, StopAnswersPromptlyWhateverTheInterval) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(0, 9, 600000)).ok);  // ten minutes
  // With the first pass done, the scan has its ten-minute wait ahead, which the stop has to cut
  // short.
  ASSERT_TRUE(app_.wait_for_event("register-scan:snapshot", 10s));
  const auto begin = std::chrono::steady_clock::now();
  auto stopped = app_.call("stop_register_scan");
  const auto took = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  EXPECT_LT(took, 5s);  // one sleep slice, not the interval
  EXPECT_EQ(statuses(app_), (std::vector<std::string>{"scanning", "stopped"}));
}

TEST_F(ScanModbus, ANewStartReplacesTheRunningScan) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(0, 9, 50)).ok);
  ASSERT_TRUE(app_.wait_for_event("register-scan:snapshot", 10s));
  // The connection's protocol decides the kind of scan, not the request's.
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(100, 109, 50, "s7")).ok);
  EXPECT_TRUE(wait_for_statuses(app_, {"scanning", "stopped", "scanning"}));
  // Waiting for just any snapshot could return a later one of the first scan, which repeats every
  // 50 ms.
  ASSERT_TRUE(wait_for_baseline_of_latest_scan(app_));
  write_register(105, 7);
  auto change = change_at(105);
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["area"], "holding");
  ASSERT_TRUE(app_.call("stop_register_scan").ok);
  EXPECT_EQ(statuses(app_), (std::vector<std::string>{"scanning", "stopped", "scanning", "stopped"}));
}

TEST_F(ScanModbus, ConcurrentStartsLeaveExactlyOneScan) {
  std::vector<std::thread> callers;
  for (int k = 0; k < 2; ++k) {
    // k is captured by value, since the loop changes it while the threads run. The ranges are 0 to
    // 9 and 10 to 19.
    callers.emplace_back([this, k] {
      auto r = app_.call("start_register_scan", scan_args(10 * k, 10 * k + 9, 50));
      EXPECT_TRUE(r.ok) << r.error_text();
    });
  }
  for (auto& t : callers) t.join();
  // The scan stored first was replaced, so it has ended; the other runs.
  wait_for_size(3);
  auto seen = statuses(app_);
  // Counts instead of a fixed order: with two callers at once, the first scan's end may come
  // before or after the second one's start.
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "scanning"), 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "stopped"), 1);
  ASSERT_TRUE(app_.call("stop_register_scan").ok);
  seen = statuses(app_);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "scanning"), 2);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "stopped"), 2);
}

TEST_F(ScanModbus, ScanOutlivesTheConnectionItStartedFrom) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(0, 19, 20)).ok);
  ASSERT_TRUE(app_.wait_for_event("register-scan:snapshot", 10s));
  ASSERT_TRUE(app_.call("serial_disconnect").ok);
  // The app is disconnected by now, so seeing 1012 become 1013 shows that the scan reads over a
  // connection of its own.
  write_register(12, 1013);
  auto change = change_at(12);
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["changeType"], "binary");
  ASSERT_TRUE(app_.call("stop_register_scan").ok);
  EXPECT_EQ(statuses(app_), (std::vector<std::string>{"scanning", "stopped"}));

  // Without a connection a start fails, and the slot stays empty.
  auto refused = app_.call("start_register_scan", scan_args(0, 19, 20));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Serial error: Not connected to a roaster");
}

TEST_F(ScanModbus, AStartWithoutConnectionStillStopsTheRunningScan) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(0, 9, 50)).ok);
  ASSERT_TRUE(app_.wait_for_event("register-scan:snapshot", 10s));
  ASSERT_TRUE(app_.call("serial_disconnect").ok);
  auto refused = app_.call("start_register_scan", scan_args(0, 9, 50));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Serial error: Not connected to a roaster");
  // The start failed, yet the old scan has ended: it is stopped before the missing connection is
  // reported.
  EXPECT_EQ(statuses(app_), (std::vector<std::string>{"scanning", "stopped"}));
}

TEST_F(ScanModbus, AFailedScanReportsItsErrorAndStopsAtOnce) {
  peer_.reset();  // the controller goes away; the connection record stays
  // The start succeeds although the peer is gone, because the scan connects later and reports the
  // failure as a status.
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(0, 9, 50)).ok);
  ASSERT_TRUE(wait_for_statuses(app_, {"scanning", "error"}));
  auto error = app_.events_named("register-scan:status").back().payload;
  // Only the beginning is compared, as the rest of the text depends on the system's connect error.
  EXPECT_EQ(error["message"].get<std::string>().rfind("Serial error: Scanner TCP connect failed: ", 0), 0u)
      << error;
  auto stopped = app_.call("stop_register_scan");
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  EXPECT_EQ(statuses(app_).size(), 2u);  // the ended thread sends nothing more
}

TEST_F(ScanModbus, AnEmptyRangeReadsNothing) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args(10, 5, 20)).ok);
  // A second snapshot shows that a scan with nothing to read keeps repeating instead of ending.
  for (int pass = 0; pass < 2; ++pass) {
    auto snapshot = app_.wait_for_event("register-scan:snapshot", 10s);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->payload, (json{{"total", 0}, {"scanned", 0}, {"errors", 0}}));
  }
  ASSERT_TRUE(app_.call("stop_register_scan").ok);
}

// Uses a bare app without the fixture, so it needs no peer and also runs where pymodbus is
// unavailable.
TEST(ScanCommands, StopWithoutAScanAnswersNull) {
  InprocApp app;
  auto stopped = app.call("stop_register_scan");
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  EXPECT_TRUE(stopped.value.is_null());
  auto refused = app.call("start_register_scan", scan_args(0, 9, 50));
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, "Serial error: Not connected to a roaster");
  // The refusal comes before any status goes out, so listeners do not see a scan begin.
  EXPECT_TRUE(app.events_named("register-scan:status").empty());
}

}  // namespace
}  // namespace brimvale
