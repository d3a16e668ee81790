// A live session, a register scan and the connect's verification against
// scripted controllers that leave single requests unanswered or answer them
// late: the time-out costs that request, never the connection.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/modbus_client.h"
#include "serial/modbus_reader.h"
#include "serial/register_map.h"
#include "serial/register_scanner.h"
#include "serial/s7_client.h"
#include "serial/s7_reader.h"
#include "serial/serial_manager.h"
#include "support/fake_peer.h"
#include "support/peers.h"
#include "unit/serial/reader_test_support.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Bytes;
using test::FakePeer;
using test::PeerConnection;
using testing_support::RecordingSink;

// Polls every 10 ms. The check after the loop catches a condition that turned true during the last
// sleep.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condition();
}

// Keeps the order in which the sink lists its events, which the tests rely on: statuses[0] must be
// the loss and statuses[1] the recovery.
std::vector<json> payloads(const RecordingSink& sink, const std::string& event) {
  std::vector<json> out;
  for (const auto& e : sink.events())
    if (e.name == event) out.push_back(e.json());
  return out;
}

// True once a data point has followed the "connected" status.
bool recovered(const RecordingSink& sink) {
  // Data points recorded before the outage do not count, because the flag is still false when the
  // loop passes them.
  bool connected = false;
  for (const auto& e : sink.events()) {
    if (e.name == "roasting:status" && e.json()["status"] == "connected") connected = true;
    if (connected && e.name == "roasting:data") return true;
  }
  return false;
}

// Goes through text because deserialize_register_map parses a serialized map, so a test map meets
// the same parser as one given to a connect.
RegisterMap map_of(const json& map) {
  auto parsed = deserialize_register_map(map.dump());
  EXPECT_TRUE(parsed.ok());
  return std::move(parsed).value();
}

// The scale divides: raw 2000 with scale 10 is published as 200.0.
json temperature_sensor(int address) {
  return {{"enabled", true}, {"address", address}, {"dataType", "u16"}, {"scale", 10}};
}

// In a 12-byte Modbus TCP read request, bytes 8 and 9 hold the start address and bytes 10 and 11
// the register count, high byte first: 00 02 gives 2.
uint16_t modbus_count(const Bytes& request) { return static_cast<uint16_t>(request[10] << 8 | request[11]); }

// Requests numbered first..last (from 1) get no reply in time; with `late`
// their replies come just before the next answered one.
struct Outage {
  // Both ends are inclusive: {2, 4} withholds requests 2, 3 and 4, and request 5 is the first one
  // answered again.
  int first;
  int last;
  bool late;
};

// Runs the reader against a device that answers one request, stays silent for three and then
// answers again. The loss must be reported once, the recovery once, and both on the same TCP
// connection.
TEST(LiveRecovery, ModbusReaderRecoversAfterUnansweredRequests) {
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "late replies" : "dropped requests");
    const Outage outage{2, 4, late};
    FakePeer device([&](PeerConnection& c, int) {
      std::vector<Bytes> unanswered;
      // The count belongs to one connection, so a client that reconnected would start at 1 again
      // and run into the same outage a second time.
      for (int n = 1;; ++n) {
        Bytes request = c.read(12);
        // Fewer than 12 bytes means no whole request came, which ends the script for this
        // connection.
        if (request.size() < 12) return;
        if (n >= outage.first && n <= outage.last) {
          unanswered.push_back(request);
          continue;
        }
        // The overdue replies go out ahead of the current one, so the reader meets them first.
        // They carry the value 1: taken for the current answer, they would show up as 0.1 instead
        // of 200.0.
        if (outage.late)
          for (const Bytes& u : unanswered) c.send(test::modbus_read_reply(u, {1, 1}));
        unanswered.clear();
        // The reply is as long as the request asks for, so the second value is set only when two
        // registers were requested; writing it into a one-element vector would run past its end.
        std::vector<uint16_t> registers(modbus_count(request), 0);
        registers[0] = 2000;
        if (registers.size() > 1) registers[1] = 1800;
        c.send(test::modbus_read_reply(request, registers));
      }
    });
    auto client = ModbusTcpClient::connect(device.address(), 1000ms, 150ms, 1);
    ASSERT_TRUE(client.ok());
    auto sink = std::make_shared<RecordingSink>();
    const json map = {{"protocol", "modbus"},
                      {"sensors", {{"bean", temperature_sensor(0)}, {"air", temperature_sensor(1)}}}};
    WorkerHandle reader = spawn_modbus_reader(AppHandle(sink), std::move(client).value(), map_of(map), 20);
    ASSERT_TRUE(wait_until([&] { return recovered(*sink); }));
    // Joining the reader before looking at the sink means the counts and back() below describe a
    // finished sequence.
    reader.stop_and_join();

    const auto statuses = payloads(*sink, "roasting:status");
    // Three silent requests in a row must still give one error status, not one for each failure.
    ASSERT_EQ(statuses.size(), 2u);
    // On Linux, os error 11 is EAGAIN, which a socket read returns when its time-out expires. The
    // text therefore shows that silence caused the loss, not a closed connection.
    EXPECT_EQ(statuses[0],
              (json{{"status", "error"},
                    {"message",
                     "Modbus communication lost: Serial error: Modbus read header failed: Resource temporarily "
                     "unavailable (os error 11)"}}));
    EXPECT_EQ(statuses[1], (json{{"status", "connected"}, {"message", "Modbus communication recovered"}}));
    // The "bean" sensor is published as "bt": raw 2000 / 10 = 200.0.
    EXPECT_EQ(payloads(*sink, "roasting:data").back()["bt"], 200.0);
    // A single connection shows that the reader recovered on the old stream and did not dial
    // again.
    EXPECT_EQ(device.connections(), 1);
  }
}

TEST(LiveRecovery, S7ReaderRecoversAfterUnansweredJobs) {
  // A poll reads its block once and retries with 40 bytes: jobs 2..7 are the
  // polls 2..4, each failing whole after the reader's 500 ms time-outs.
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "late replies" : "dropped jobs");
    const Outage outage{2, 7, late};
    FakePeer plc([&](PeerConnection& c, int) {
      test::accept_s7_connect(c);
      // The job reference is enough to build a late reply, as it is what ties a reply to its job.
      std::vector<uint16_t> unanswered;
      for (int n = 1;; ++n) {
        Bytes job = c.read_tpkt();
        if (job.empty()) return;
        if (n >= outage.first && n <= outage.last) {
          unanswered.push_back(test::s7_job_ref(job));
          continue;
        }
        // The late replies hold zero bytes, so accepting one as the current block would publish
        // 0.0 for "bt".
        if (outage.late)
          for (uint16_t ref : unanswered) c.send(test::s7_read_reply(ref, {0, 0, 0, 0}));
        unanswered.clear();
        // Each value fills two bytes: 07 D0 at byte 0 is 2000 and 07 08 at byte 2 is 1800. S7
        // addresses count bytes, hence the sensors at 0 and 2, where the Modbus map uses registers
        // 0 and 1.
        c.send(test::s7_read_reply(test::s7_job_ref(job), {0x07, 0xD0, 0x07, 0x08}));  // 2000, 1800
      }
    });
    testing::internal::CaptureStderr();
    auto client = S7Client::connect(plc.address(), 1000ms, 2000ms);
    ASSERT_TRUE(client.ok());
    auto sink = std::make_shared<RecordingSink>();
    const json map = {{"protocol", "s7"},
                      {"dbNumber", 2},
                      {"readSize", 4},
                      {"sensors", {{"bean", temperature_sensor(0)}, {"air", temperature_sensor(2)}}}};
    WorkerHandle reader = spawn_s7_reader(AppHandle(sink), std::move(client).value(), map_of(map), 20);
    // The outcome is stored and asserted only after the reader has been joined and the stderr
    // capture ended, so a failure here leaves neither of them running.
    const bool ok = wait_until([&] { return recovered(*sink); });
    reader.stop_and_join();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ok);

    const auto statuses = payloads(*sink, "roasting:status");
    ASSERT_EQ(statuses.size(), 2u);
    // Both sensors lie in the map's default DB 2, so a poll covers one block and the message
    // counts "All 1".
    EXPECT_EQ(statuses[0], (json{{"status", "error"},
                                 {"message", "S7 communication lost: Serial error: All 1 DB reads failed — connection lost"}}));
    EXPECT_EQ(statuses[1], (json{{"status", "connected"}, {"message", "S7 communication recovered"}}));
    EXPECT_EQ(payloads(*sink, "roasting:data").back()["bt"], 200.0);
    EXPECT_EQ(plc.connections(), 1);
  }
}

TEST(LiveRecovery, ScanCountsTheUnansweredRequestAndGoesOn) {
  // 300 registers: three requests a pass. The second request of the baseline
  // gets its reply only after the scanner's time-out; register 0 then moves.
  FakePeer device([&](PeerConnection& c, int) {
    Bytes unanswered;
    for (int n = 1;; ++n) {
      Bytes request = c.read(12);
      if (request.size() < 12) return;
      // Request 2 covers registers 125 to 249. Its reply is held until request 3 arrives and then
      // sent first, filled with 9 so that it differs from the real contents.
      if (n == 2) {
        unanswered = request;
        continue;
      }
      if (!unanswered.empty()) c.send(test::modbus_read_reply(unanswered, std::vector<uint16_t>(125, 9)));
      unanswered.clear();
      const uint16_t start = static_cast<uint16_t>(request[8] << 8 | request[9]);
      std::vector<uint16_t> registers(modbus_count(request));
      // Each register holds its own address, so register 0 reads 0 in the baseline.
      for (size_t k = 0; k < registers.size(); ++k) registers[k] = static_cast<uint16_t>(start + k);
      // Only the very first request sees register 0 at 0; each later pass reads 5, which gives the
      // scanner its change.
      if (start == 0 && n > 1) registers[0] = 5;
      c.send(test::modbus_read_reply(request, registers));
    }
  });
  auto sink = std::make_shared<RecordingSink>();
  ScanRequest request;
  request.protocol = "modbus";
  request.startAddress = 0;
  request.endAddress = 299;
  request.scanIntervalMs = 20;
  WorkerHandle scan = spawn_scanner_thread("127.0.0.1", device.address().port(), "modbus", request, AppHandle(sink));
  // The first snapshot is the baseline with the gap and the second is the next complete pass, so
  // the test needs both before it stops the scan.
  const bool ok = wait_until([&] { return payloads(*sink, "register-scan:snapshot").size() >= 2; });
  scan.stop_and_join();
  ASSERT_TRUE(ok);

  const auto snapshots = payloads(*sink, "register-scan:snapshot");
  // The requests cover 125, 125 and 50 registers. Losing the second leaves 300 - 125 = 175
  // scanned, and errors counts the one request, not its 125 registers.
  EXPECT_EQ(snapshots[0], (json{{"total", 300}, {"scanned", 175}, {"errors", 1}}));
  EXPECT_EQ(snapshots[1], (json{{"total", 300}, {"scanned", 300}, {"errors", 0}}));
  const auto changes = payloads(*sink, "register-scan:change");
  ASSERT_FALSE(changes.empty());
  // Register 0 must be the first change reported, ahead of anything about the registers the
  // baseline missed.
  EXPECT_EQ(changes[0]["address"], 0);
  EXPECT_EQ(changes[0]["oldValue"], 0.0);
  EXPECT_EQ(changes[0]["newValue"], 5.0);
  const auto statuses = payloads(*sink, "register-scan:status");
  ASSERT_EQ(statuses.size(), 2u);
  // Read after the join, so the closing status is already in the sink.
  EXPECT_EQ(statuses[1]["status"], "stopped");
  EXPECT_EQ(device.connections(), 1);
}

// Function code 4 times out while other requests are answered with one register. Neither the
// connect nor the probe may take that silence for a dead device.
TEST(LiveRecovery, DeviceThatIgnoresInputRegistersConnectsAndProbesReady) {
  FakePeer device([](PeerConnection& c, int) {
    for (;;) {
      Bytes request = c.read(12);
      if (request.size() < 12) return;
      if (request[7] == 4) continue;  // function code 4 never gets a reply
      c.send(test::modbus_read_reply(request, {1}));
    }
  });
  const uint16_t port = device.address().port();
  SerialManager manager;
  auto sink = std::make_shared<RecordingSink>();
  auto connected = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, port, 1000, AppHandle(sink));
  ASSERT_TRUE(connected.ok()) << connected.error().message();
  EXPECT_EQ(connected->model, "Modbus-TCP");
  // Disconnecting first means the probe's verdict cannot rest on the live session.
  ASSERT_TRUE(manager.disconnect_current().ok());

  const ProbeResult probe = manager.probe_roaster("127.0.0.1", "modbus", port);
  EXPECT_EQ(probe.status, "ready");
  EXPECT_TRUE(probe.protocolOk);
}

// One whole Modbus TCP frame from the stream, or nothing.
Bytes read_modbus_frame(TcpStream& stream) {
  // The first six header bytes end with a length field that counts what follows it. A reply with
  // two registers has length 7 (unit, function, byte count, four data bytes), so the frame grows
  // to 13 bytes. A failed or short read yields an empty frame.
  Bytes frame(6);
  auto head = stream.read_exact(frame);
  if (!head || *head < 6) return {};
  frame.resize(6 + (frame[4] << 8 | frame[5]));
  auto rest = stream.read_exact(std::span<uint8_t>(frame).subspan(6));
  if (!rest || *rest < frame.size() - 6) return {};
  return frame;
}

TEST(LiveRecovery, RealModbusPeerBehindALossyLinkKeepsTheStream) {
  std::string why_not;
  auto server = test::PeerProcess::start(test::PeerProcess::Kind::LibmodbusServer, &why_not);
  if (!server) GTEST_SKIP() << "libmodbus server unavailable: " << why_not;
  for (bool late : {false, true}) {
    SCOPED_TRACE(late ? "reply delayed past the time-out" : "request lost");
    // A link to the real server that loses the second request, or holds its
    // reply back until the third request's reply.
    FakePeer link([&](PeerConnection& c, int) {
      // Each client connection gets its own upstream connection, which closes when the script
      // returns.
      auto upstream = TcpStream::connect(server->address(), 1000ms);
      if (!upstream) return;
      (void)upstream->set_read_timeout(2000ms);
      Bytes held;
      for (int n = 1;; ++n) {
        Bytes request = c.read(12);
        if (request.size() < 12) return;
        // A lost request never reaches the server, so no reply is left waiting upstream.
        if (n == 2 && !late) continue;
        if (!upstream->write_all(request)) return;
        Bytes reply = read_modbus_frame(*upstream);
        // In the late case the server has answered and its reply has been read, which keeps the
        // upstream in step; only the client is left waiting.
        if (n == 2) {
          held = reply;
          continue;
        }
        // The held reply carries three registers, while the client now waits for two. It has to be
        // passed over for the third read to return the right values.
        if (!held.empty()) c.send(held);
        held.clear();
        c.send(reply);
      }
    });
    auto connected = ModbusTcpClient::connect(link.address(), 1000ms, 200ms, 1);
    ASSERT_TRUE(connected.ok());
    ModbusTcpClient client = std::move(connected).value();
    auto first = client.read_registers(4, 10, 2);
    ASSERT_TRUE(first.ok()) << first.error().message();
    EXPECT_EQ(*first, (std::vector<uint16_t>{10, 11}));
    auto lost = client.read_registers(4, 500, 3);
    ASSERT_FALSE(lost.ok());
    // The time-out fails this call but must leave the stream open, because the next read uses it.
    EXPECT_TRUE(client.is_open());
    auto after = client.read_registers(3, 20, 2);  // holding register i holds 1000 + i
    ASSERT_TRUE(after.ok()) << after.error().message();
    EXPECT_EQ(*after, (std::vector<uint16_t>{1020, 1021}));
    EXPECT_EQ(link.connections(), 1);
  }
}

}  // namespace
}  // namespace brimvale
