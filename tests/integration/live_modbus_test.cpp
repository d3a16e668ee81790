// The live road against a real Modbus TCP peer (pymodbus: input register i
// holds i, holding register i holds 1000 + i), through the command surface:
// connect, streamed points, one-shot writes read back by an independent
// client, peer loss, reconnect.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "live_test_support.h"
#include "support/fake_peer.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace live_test;
using test::PeerProcess;

// Four sensors that between them exercise the decoder: "bean" is the one entry with function code
// 3 and a scale of 10, so holding register 10 (1010) reads as 101.0, while "air" and "burner" come
// from input registers 150 and 5 unscaled. "drum" is disabled and must come out as null. The
// expected values and the byte count in the streaming test follow from these addresses, so change
// them together.
json modbus_map() {
  return {{"protocol", "modbus"},
          {"sensors",
           {{"bean", sensor(10, "u16", 10, {{"functionCode", 3}})},
            {"air", sensor(150, "u16", 1)},
            {"burner", sensor(5, "u16", 1)},
            {"drum", sensor(6, "u16", 1, {{"enabled", false}})}}}};
}

// Reads coil `coil` and holding register `reg` with pymodbus's own client.
std::optional<std::string> read_back(std::uint16_t port, int coil, int reg) {
  // Prints the coil as 0 or 1, then the register as an unsigned number, so one string comparison
  // checks both writes.
  const std::string script =
      "import sys\n"
      "from pymodbus.client import ModbusTcpClient\n"
      "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
      "c.connect()\n"
      "print(int(c.read_coils(int(sys.argv[2]), 1).bits[0]), c.read_holding_registers(int(sys.argv[3]), 1).registers[0])\n"
      "c.close()\n";
  return test::run_and_capture(
      {"/usr/bin/python3", "-c", script, std::to_string(port), std::to_string(coil), std::to_string(reg)});
}

// Gives each test its own pymodbus server and in-process application.
class LiveModbus : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    auto started = PeerProcess::start(PeerProcess::Kind::PymodbusServer, &why_not);
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so the bodies may
    // dereference peer_ without checking it.
    if (!started) GTEST_SKIP() << "pymodbus server unavailable: " << why_not;
    peer_.emplace(std::move(*started));
  }

  // Declared before app_, so it is destroyed after it: the application shuts down while a server
  // that is still held keeps running.
  std::optional<PeerProcess> peer_;
  InprocApp app_;
};

TEST_F(LiveModbus, StreamsDecodedPointsWithRateOfRiseAndWritesLand) {
  auto connected = app_.call("serial_connect", connect_args("modbus", peer_->port(), modbus_map(), 600));
  ASSERT_TRUE(connected.ok) << connected.error_text();
  // Compared as raw text, so the order of the keys in the reply is checked along with their
  // values.
  EXPECT_NE(connected.raw.find(R"({"success":true,"deviceInfo":{"manufacturer":"Modbus:127.0.0.1",)"
                               R"("model":"Modbus-TCP","firmware":"TCP"}})"),
            std::string::npos)
      << connected.raw;

  auto first = app_.wait_for_event("roasting:data", 5s);
  ASSERT_TRUE(first);
  const json& p = first->payload;
  EXPECT_EQ(p["sessionId"], "live");
  EXPECT_EQ(p["bt"], 101.0);  // holding register 10 = 1010, scale 10
  EXPECT_EQ(p["et"], 150.0);  // input register 150
  EXPECT_EQ(p["power"], 5.0);
  EXPECT_TRUE(p["drumSpeed"].is_null());  // disabled
  EXPECT_TRUE(p["airflow"].is_null());
  // With no earlier point to compare against, both rates of rise start at 0.0.
  EXPECT_EQ(p["ror"], 0.0);
  EXPECT_EQ(p["airRor"], 0.0);
  ASSERT_EQ(p["dbBlocks"].size(), 1u);
  EXPECT_EQ(p["dbBlocks"][0]["dbNumber"], 0);
  EXPECT_EQ(p["dbBlocks"][0]["rawHex"], "");
  // The span runs from register 5 (burner) up to and including 150 (air): 146 registers of two
  // bytes each, 292 bytes.
  EXPECT_EQ(p["dbBlocks"][0]["byteCount"], 2 * (151 - 5));  // merged list spans both groups
  EXPECT_EQ(p["dbBlocks"][0]["parsed"], (json{{"air", 150.0}, {"bean", 101.0}, {"burner", 5.0}}));

  // The operator's setpoint write changes the bean temperature on the device.
  auto wrote = app_.call("serial_write_register", {{"request", {{"address", 10}, {"value", 1016}}}});
  ASSERT_TRUE(wrote.ok) << wrote.error_text();
  EXPECT_TRUE(wrote.value.is_null());
  // Keeps the last point before the change and the first one after it. The written 1016 decodes as
  // 101.6, and points polled before the write took effect still carry 101.0 and move "before"
  // forward. The loop gives up after 20 points.
  json before = p;
  std::optional<json> after;
  for (int i = 0; i < 20 && !after; ++i) {
    auto e = app_.wait_for_event("roasting:data", 10s);  // one poll, however loaded the machine
    ASSERT_TRUE(e);
    if (e->payload["bt"] == 101.6) after = e->payload; else before = e->payload;
  }
  ASSERT_TRUE(after);
  ASSERT_EQ(before["bt"], 101.0);
  // The expected rate uses the timestamps inside the two payloads, not the test's own clock, so a
  // slow machine cannot shift it. It is per minute: a rise of 0.6 over 0.6 seconds would give 60.
  const double dt = (*after)["timestamp"].get<double>() - before["timestamp"].get<double>();
  EXPECT_GT(dt, 0.5);
  EXPECT_NEAR((*after)["ror"].get<double>(), (101.6 - 101.0) / dt * 60, 1e-9);
  // The air register was not written, so its rate stays at zero while the bean's moves.
  EXPECT_EQ((*after)["airRor"], 0.0);

  ASSERT_TRUE(app_.call("serial_write_coil", {{"request", {{"address", 3}, {"value", true}}}}).ok);
  // A value of -1 goes out as the 16-bit pattern 0xFFFF, which the independent client reads back
  // as 65535. Register 11 is not in the map, so the streamed points do not depend on it.
  ASSERT_TRUE(app_.call("serial_write_register", {{"request", {{"address", 11}, {"value", -1}, {"unitId", 1}}}}).ok);
  EXPECT_EQ(read_back(peer_->port(), 3, 11), "1 65535\n");

  // The spaces around the address are deliberate: the probe has to accept it as 127.0.0.1. It also
  // runs while the live connection is still open.
  auto probe = app_.call("serial_probe", {{"request", {{"ip", " 127.0.0.1 "}, {"protocol", "modbus"}, {"port", peer_->port()}}}});
  ASSERT_TRUE(probe.ok) << probe.error_text();
  EXPECT_EQ(probe.value["status"], "ready");
  EXPECT_EQ(probe.value["detail"], "Roaster is ready");
  EXPECT_EQ(probe.value["tcpReachable"], true);
  EXPECT_EQ(probe.value["protocolOk"], true);

  auto gone = app_.call("serial_disconnect");
  ASSERT_TRUE(gone.ok);
  EXPECT_TRUE(gone.value.is_null());
  EXPECT_FALSE(manager_of(app_)->connection().lock()->has_value());
  // Counted after serial_disconnect has returned, so a single point emitted during the following
  // wait makes the comparison fail.
  const auto count = app_.events_named("roasting:data").size();
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(app_.events_named("roasting:data").size(), count);  // the reader has ended
}

TEST_F(LiveModbus, PeerLossEndsTheReaderWithoutLeaksAndReconnectWorks) {
  // The baseline is taken before connecting, so a descriptor that the lost connection leaves open
  // after serial_disconnect shows up as a difference.
  const int fds_before = open_fd_count();
  ASSERT_TRUE(app_.call("serial_connect", connect_args("modbus", peer_->port(), modbus_map(), 100)).ok);
  ASSERT_TRUE(app_.wait_for_event("roasting:data", 5s));

  peer_.reset();  // the controller goes away mid-stream
  auto lost = app_.wait_for_event("roasting:status", 10s);
  ASSERT_TRUE(lost);
  EXPECT_EQ(lost->payload["status"], "error");
  // rfind with position 0 tests for a prefix; the rest of the message depends on how the failing
  // read noticed the loss.
  EXPECT_EQ(lost->payload["message"].get<std::string>().rfind("Modbus communication lost: Serial error: Modbus ", 0), 0u)
      << lost->payload;
  // The order matters: the "error" status comes first, then one "disconnected" status, and then
  // the reader finishes.
  auto stopped = app_.wait_for_event("roasting:status", 10s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->raw.find(R"({"message":"Modbus reader stopped after sustained failures","status":"disconnected"})") !=
                std::string::npos,
            true)
      << stopped->raw;
  EXPECT_TRUE(wait_until([&] { return reader_finished(app_) == true; }));
  EXPECT_FALSE(app_.wait_for_event("roasting:status", 300ms));  // nothing after the end

  // The stale record still counts until the next disconnect.
  EXPECT_TRUE(manager_of(app_)->connection().lock()->has_value());
  ASSERT_TRUE(app_.call("serial_disconnect").ok);
  EXPECT_EQ(open_fd_count(), fds_before);

  std::string why_not;
  // The new server is a local of the test body and peer_ stays empty, so the reconnect has to use
  // the port of "again".
  auto again = PeerProcess::start(PeerProcess::Kind::PymodbusServer, &why_not);
  ASSERT_TRUE(again) << why_not;
  auto reconnected = app_.call("serial_connect", connect_args("modbus", again->port(), modbus_map(), 100));
  ASSERT_TRUE(reconnected.ok) << reconnected.error_text();
  // Points from the first connection may still be queued and carry the same 101.0. Without
  // clearing them, one could satisfy the wait below with the new reader delivering nothing.
  app_.clear_events();
  auto point = app_.wait_for_event("roasting:data", 5s);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->payload["bt"], 101.0);
  ASSERT_TRUE(app_.call("serial_disconnect").ok);
}

TEST_F(LiveModbus, MapTextThatDoesNotParseConnectsWithoutAMap) {
  json args = connect_args("phidget", peer_->port(), std::nullopt, 100);
  // The map is replaced by a JSON string holding broken text, not by an object. The connect must
  // still succeed, and "phidget" must be recorded as protocol "modbus".
  args["request"]["registerMap"] = "{not json";
  auto connected = app_.call("serial_connect", args);
  ASSERT_TRUE(connected.ok) << connected.error_text();
  EXPECT_EQ(manager_of(app_)->connection().lock()->value().protocol, "modbus");
  auto point = app_.wait_for_event("roasting:data", 5s);
  ASSERT_TRUE(point);
  EXPECT_EQ(point->raw.find("dbBlocks"), std::string::npos);  // a Modbus reader without a map
  EXPECT_EQ(point->payload["bt"], 0.0);
  EXPECT_TRUE(point->payload["power"].is_null());
}

// Needs no device: the connect and probe cases are refused over their arguments, and the remaining
// ones because nothing is connected.
TEST(LiveCommands, ArgumentAndStateFailures) {
  InprocApp app;
  struct Case {
    const char* command;
    json args;
    const char* error;
  };
  // The rows also pin down the order and strictness of the checks. "S7" is unsupported while "s7"
  // gets as far as the address check, so protocol names are case-sensitive. An address of blanks
  // or a tab counts as missing, just like an absent one. A bit offset of 9, outside a byte, still
  // reports the missing connection, so that check comes first.
  const Case cases[] = {
      {"serial_connect", connect_args("S7", 102, std::nullopt, 1000), "Serial error: Unsupported protocol: S7"},
      {"serial_connect", {{"request", {{"portName", ""}, {"baudRate", 0}, {"protocol", "s7"}, {"ipAddress", " \t"}}}},
       "Serial error: IP address is required. Configure it in roaster settings."},
      {"serial_connect", {{"request", {{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"}}}},
       "Serial error: IP address is required. Configure it in roaster settings."},
      {"serial_probe", {{"request", {{"ip", "   "}, {"protocol", "s7"}}}}, "Serial error: IP address is required for probe"},
      {"serial_read_db_int", {{"request", {{"dbNumber", 1}, {"start", 0}}}}, "Serial error: Not connected — cannot write to PLC"},
      {"serial_write_db", {{"request", {{"dbNumber", 1}, {"start", 0}, {"value", 1}}}}, "Serial error: Not connected — cannot write to PLC"},
      {"serial_write_db_real", {{"request", {{"dbNumber", 1}, {"start", 0}, {"value", 1.5}}}}, "Serial error: Not connected — cannot write to PLC"},
      {"serial_write_db_bool", {{"request", {{"dbNumber", 1}, {"byteOffset", 0}, {"bitOffset", 9}, {"value", true}}}}, "Serial error: Not connected — cannot write to PLC"},
      {"serial_write_coil", {{"request", {{"address", 1}, {"value", true}}}}, "Serial error: Not connected — cannot write to PLC"},
      {"serial_write_register", {{"request", {{"address", 1}, {"value", -1}}}}, "Serial error: Not connected — cannot write to PLC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    auto reply = app.call(c.command, c.args);
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error_text(), c.error);
  }
  auto ports = app.call("serial_list_ports");
  ASSERT_TRUE(ports.ok);
  EXPECT_EQ(ports.value, json::array());
  // Disconnecting with nothing connected is a success with a null result, not an error.
  auto disconnect = app.call("serial_disconnect");
  ASSERT_TRUE(disconnect.ok);
  EXPECT_TRUE(disconnect.value.is_null());
}

TEST(LiveCommands, ConnectWhileAConnectIsInProgress) {
  // A device that accepts TCP and never answers: the first connect waits in
  // its verification read until the device lets go.
  test::FakePeer silent([](test::PeerConnection& c, int) { c.wait_for_close(); });
  InprocApp app;
  std::optional<testing_support::CallReply> first;
  std::thread slow([&] {
    first = app.call("serial_connect", connect_args("modbus", silent.address().port(), std::nullopt, 1000));
  });
  // Once the peer has seen a connection, the first call is past its TCP connect and waiting for an
  // answer. Starting the second call earlier could let it win the race and become the one that
  // waits.
  ASSERT_TRUE(wait_until([&] { return silent.connections() > 0; }));
  auto second = app.call("serial_connect", connect_args("modbus", silent.address().port(), std::nullopt, 1000));
  ASSERT_FALSE(second.ok);
  EXPECT_EQ(second.error_text(), "Serial error: Connection already in progress");
  // "first" is written by the other thread, so it may be read only after the join.
  slow.join();
  ASSERT_TRUE(first);
  ASSERT_FALSE(first->ok);
  EXPECT_EQ(first->error_text().rfind("Serial error: Modbus verification read failed: Serial error: ", 0), 0u)
      << first->error_text();
  // A failed connect has to clear the in-progress mark, or later connects would be refused as
  // well.
  EXPECT_FALSE(manager_of(app)->connecting());
}

TEST(LiveCommands, ModbusVerificationFallsBackToHoldingRegisters) {
  // Input registers refused, holding registers answered: the device connects.
  test::FakePeer partial([](test::PeerConnection& c, int index) {
    // Only the first connection follows the script; later ones return at once.
    if (index > 0) return;
    // A Modbus TCP read request is 12 bytes: a 7-byte header, the function code at index 7, then
    // address and count. A short read yields 0 here and fails the expectation without indexing
    // past the end.
    const test::Bytes fc4 = c.read(12);
    EXPECT_EQ(fc4.size() > 7 ? fc4[7] : 0, 4);
    c.send(test::modbus_exception_reply(fc4, 0x02));
    const test::Bytes fc3 = c.read(12);
    EXPECT_EQ(fc3.size() > 7 ? fc3[7] : 0, 3);
    c.send(test::modbus_read_reply(fc3, {7}));
    c.wait_for_close();
  });
  InprocApp app;
  auto connected = app.call("serial_connect", connect_args("artisan", partial.address().port(), std::nullopt, 1000));
  ASSERT_TRUE(connected.ok) << connected.error_text();
  EXPECT_EQ(connected.value["deviceInfo"]["model"], "Modbus-TCP");
  ASSERT_TRUE(app.call("serial_disconnect").ok);

  // Both refused: the second read's display text is the reason.
  test::FakePeer refusing([](test::PeerConnection& c, int) {
    for (int i = 0; i < 2; ++i) {
      const test::Bytes request = c.read(12);
      // A short read means the client has gone, so there is no request left to answer.
      if (request.size() < 12) return;
      c.send(test::modbus_exception_reply(request, 0x02));
    }
  });
  auto failed = app.call("serial_connect", connect_args("modbus", refusing.address().port(), std::nullopt, 1000));
  ASSERT_FALSE(failed.ok);
  // An exception reply carries the function code with its high bit set, so 0x83 is the refused
  // function 3, the holding register read. The first refusal, of function 4, would show as 0x84.
  EXPECT_EQ(failed.error_text(),
            "Serial error: Modbus verification read failed: Serial error: "
            "Modbus exception: function=0x83 code=0x02 (Illegal Data Address)");
  EXPECT_FALSE(manager_of(app)->connection().lock()->has_value());
}

}  // namespace
}  // namespace brimvale
