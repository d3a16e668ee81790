// Register scans through the command surface against the snap7 S7 server
// (DB1: 256 bytes, byte i = i; DB2: 100 zero bytes; DB3: 8192 bytes, byte
// i = i & 0xFF; flags: 64 bytes), with data-block values written by a second
// client while the scan runs.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "serial/s7_client.h"
#include "support/inproc_app.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::InprocApp;

// Fills in a start of 0 and a 20 ms interval only where the test gave none, so a test's own values
// win, then wraps the fields under the "request" key that the command reads.
json scan_args(json fields) {
  fields["startAddress"] = fields.value("startAddress", 0);
  fields["scanIntervalMs"] = fields.value("scanIntervalMs", 20);
  return {{"request", fields}};
}

class ScanS7 : public ::testing::Test {
 protected:
  // The order matters: the server must run before the app can connect to its port, and the writer
  // comes last as a connection of its own, so a scan sees its writes as outside changes. A skip or
  // failed assertion here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    std::string why_not;
    auto peer = test::PeerProcess::start(test::PeerProcess::Kind::Snap7Server, &why_not);
    if (!peer) GTEST_SKIP() << why_not;
    peer_.emplace(std::move(*peer));
    auto connected = app_.call("serial_connect", {{"request",
                                                   {{"portName", ""},
                                                    {"baudRate", 0},
                                                    {"protocol", "s7"},
                                                    {"ipAddress", "127.0.0.1"},
                                                    {"port", peer_->port()},
                                                    {"pollIntervalMs", 1000}}}});
    ASSERT_TRUE(connected.ok) << connected.error_text();
    auto writer = S7Client::connect(peer_->address(), 2000ms, 2000ms);
    ASSERT_TRUE(writer.ok()) << writer.error().display();
    writer_.emplace(std::move(*writer));
  }

  void TearDown() override {
    // peer_ is empty when SetUp skipped, and then there is nothing to stop. Otherwise the stop has
    // to succeed even when no scan is active, as after the test that has already stopped its own.
    if (peer_) EXPECT_TRUE(app_.call("stop_register_scan").ok);
  }

  // Drops change events for other addresses until the wanted one comes. The 10 s limit applies to
  // each wait and not to the whole search, so a steady stream of other changes prolongs it;
  // nullopt means 10 s passed without an event.
  std::optional<json> change_at(std::uint16_t address) {
    while (auto e = app_.wait_for_event("register-scan:change", 10s)) {
      if (e->payload["address"] == address) return e->payload;
    }
    return std::nullopt;
  }

  std::optional<json> baseline() {
    auto e = app_.wait_for_event("register-scan:snapshot", 10s);
    return e ? std::optional<json>(e->payload) : std::nullopt;
  }

  // Members are destroyed in reverse order: the writer closes first, then the server goes, and the
  // app last.
  InprocApp app_;
  std::optional<test::PeerProcess> peer_;
  std::optional<S7Client> writer_;
};

TEST_F(ScanS7, FindsTheReadableLengthAndReportsChangedValues) {
  // The request's protocol is not what decides: this is an S7 connection.
  auto started = app_.call("start_register_scan", scan_args({{"protocol", "modbus"}, {"endAddress", 999}}));
  ASSERT_TRUE(started.ok) << started.error_text();
  auto first = baseline();
  ASSERT_TRUE(first);
  // The end address of 999 lies past the block, so the total is the 256 bytes that exist, and two
  // bytes per value make 256 / 2 = 128 values.
  EXPECT_EQ(*first, (json{{"total", 256}, {"scanned", 128}, {"errors", 0}}));

  // Bytes 10 and 11 hold 0x0A and 0x0B, big-endian 2571; the write makes it 2572. The timestamp is
  // compared with itself, so its value is left open while the other fields must match exactly.
  ASSERT_TRUE(writer_->write_db_int(1, 10, 0x0A0C).ok());  // was 0x0A0B
  auto change = change_at(10);
  ASSERT_TRUE(change);
  EXPECT_EQ(*change, (json{{"address", 10},
                           {"area", "db1"},
                           {"dbNumber", 1},
                           {"oldValue", 2571.0},
                           {"newValue", 2572.0},
                           {"changeType", "binary"},
                           {"timestamp", (*change)["timestamp"]}}));

  // Offset 254 is the last one with two bytes left in the block. Values are signed, so the step
  // from -257 to -2 is 255.
  ASSERT_TRUE(writer_->write_db_int(1, 254, -2).ok());  // was 0xFEFF = -257
  change = change_at(254);
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["oldValue"], -257.0);
  EXPECT_EQ((*change)["newValue"], -2.0);
  EXPECT_EQ((*change)["changeType"], "significant");
}

TEST_F(ScanS7, FloatValuesOfAnotherBlock) {
  ASSERT_TRUE(app_.call("start_register_scan",
                        scan_args({{"protocol", "s7"}, {"dbNumber", 2}, {"dataType", "float"}, {"endAddress", 99}}))
                  .ok);
  auto first = baseline();
  ASSERT_TRUE(first);
  // Addresses 0 to 99 are inclusive, which gives 100 bytes and 100 / 4 = 25 floats.
  EXPECT_EQ(*first, (json{{"total", 100}, {"scanned", 25}, {"errors", 0}}));
  ASSERT_TRUE(writer_->write_db_real(2, 8, 1.5f).ok());
  auto change = change_at(8);
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["area"], "db2");
  EXPECT_EQ((*change)["oldValue"], 0.0);
  EXPECT_EQ((*change)["newValue"], 1.5);
  EXPECT_EQ((*change)["changeType"], "gradual");
}

// A data block larger than one PDU (480 bytes here) is found and read whole:
// no probe asks for more than one PDU can carry, so the search does not run
// into replies the client refuses and the connection stays usable.
TEST_F(ScanS7, ScansADataBlockLargerThanOnePdu) {
  ASSERT_TRUE(app_.call("start_register_scan", scan_args({{"protocol", "s7"}, {"dbNumber", 3}, {"endAddress", 65535}}))
                  .ok);
  auto first = baseline();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (json{{"total", 8192}, {"scanned", 4096}, {"errors", 0}}));
  // The last two-byte value starts at 8192 - 2 = 8190.
  ASSERT_TRUE(writer_->write_db_int(3, 8190, 7).ok());  // the very last value
  auto change = change_at(8190);
  ASSERT_TRUE(change);
  EXPECT_EQ((*change)["area"], "db3");
  EXPECT_EQ((*change)["newValue"], 7.0);
}

TEST_F(ScanS7, ReadsTheFlagArea) {
  ASSERT_TRUE(
      app_.call("start_register_scan", scan_args({{"protocol", "s7"}, {"area", "m"}, {"dbNumber", 4}, {"endAddress", 200}}))
          .ok);
  auto first = baseline();
  ASSERT_TRUE(first);
  // The server has no data block 4, so reading all 64 flag bytes, 32 values, shows that dbNumber
  // plays no part for this area.
  EXPECT_EQ(*first, (json{{"total", 64}, {"scanned", 32}, {"errors", 0}}));
}

TEST_F(ScanS7, AnUnreadableBlockEndsTheScanWithItsError) {
  // The start call itself succeeds, because an unreadable block is found by the running scan and
  // reported as a status event. The start offset 4 comes back in the message.
  ASSERT_TRUE(app_.call("start_register_scan", scan_args({{"protocol", "s7"}, {"dbNumber", 9}, {"startAddress", 4}, {"endAddress", 99}}))
                  .ok);
  std::vector<json> statuses;
  while (auto e = app_.wait_for_event("register-scan:status", 10s)) {
    statuses.push_back(e->payload);
    // Stops at the two expected statuses so that a passing run does not sit out another 10 s wait.
    if (statuses.size() == 2) break;
  }
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], (json{{"status", "scanning"}, {"message", nullptr}}));
  EXPECT_EQ(statuses[1],
            (json{{"status", "error"}, {"message", "Serial error: S7 area 0x84 db=9 has no readable data at offset 4"}}));
  // Stopping a scan that has already ended in an error must still succeed.
  auto stopped = app_.call("stop_register_scan");
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  EXPECT_TRUE(app_.events_named("register-scan:snapshot").empty());
}

}  // namespace
}  // namespace brimvale
