// The live road against a real S7 server (snap7: DB1 byte i holds i, DB2 is
// 100 zero bytes), through the command surface: connect, streamed blocks,
// one-shot reads and writes on the cached session, probe, peer loss.
#include <gtest/gtest.h>

#include <thread>

#include "live_test_support.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace live_test;
using test::PeerProcess;

// Sensors without a dbNumber fall under DB 1, while "bean" names DB 2. The disabled "spare" must
// not cause a read of DB 9, so a poll yields two blocks. A readSize of 40 also takes in bytes 36
// and 37 of DB 2, the furthest that the tests write.
json s7_map() {
  return {{"protocol", "s7"},
          {"dbNumber", 1},
          {"readSize", 40},
          {"sensors",
           {{"et", sensor(10, "u16", 10)},
            {"burner", sensor(20, "byte", 1)},
            {"bean", sensor(0, "i16", 10, {{"dbNumber", 2}})},
            {"spare", sensor(0, "u16", 1, {{"dbNumber", 9}, {"enabled", false}})}}}};
}

// Builds "00 01 02 ... 27", the expected rawHex of DB 1. Byte i starts at character 3 * i, a
// layout the substr checks on DB 2 use as well.
std::string db1_first_40() {
  std::string hex;
  for (int i = 0; i < 40; ++i) {
    static const char* digits = "0123456789ABCDEF";
    if (i) hex += ' ';
    hex += digits[i >> 4];
    hex += digits[i & 15];
  }
  return hex;
}

// Each test starts its own server, so what one test writes to DB 2 is gone for the next.
class LiveS7 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why_not;
    auto started = PeerProcess::start(PeerProcess::Kind::Snap7Server, &why_not);
    // A skip in SetUp also keeps the test body from running, so the bodies can use peer_ without
    // checking it.
    if (!started) GTEST_SKIP() << "snap7 server unavailable: " << why_not;
    peer_.emplace(std::move(*started));
  }

  // Reports a failed command without ending the test. Commands that are meant to fail go through
  // app_.call instead.
  json call_ok(const std::string& command, const json& request) {
    auto reply = app_.call(command, {{"request", request}});
    EXPECT_TRUE(reply.ok) << command << ": " << reply.error_text();
    return reply.value;
  }

  // Declared before app_ and so destroyed after it: the app shuts down while the server is still
  // there. It is optional so that a test can end the server early with reset().
  std::optional<PeerProcess> peer_;
  InprocApp app_;
};

TEST_F(LiveS7, StreamsBlocksAndOneShotWritesLandOnOneSession) {
  auto connected = app_.call("serial_connect", connect_args("s7", peer_->port(), s7_map(), 600));
  ASSERT_TRUE(connected.ok) << connected.error_text();
  EXPECT_EQ(connected.value, (json{{"success", true},
                                   {"deviceInfo", {{"manufacturer", "S7:127.0.0.1"}, {"model", "S7-PLC"}, {"firmware", "0.0.0"}}}}));

  auto first = app_.wait_for_event("roasting:data", 5s);
  ASSERT_TRUE(first);
  const json& p = first->payload;
  EXPECT_EQ(p["et"], 257.1);  // DB1 bytes 0A 0B, scale 10
  // "bean" is published as "bt" and "burner" as "power"; DB 2 is still all zeros here.
  EXPECT_EQ(p["bt"], 0.0);
  EXPECT_EQ(p["power"], 20.0);  // one byte
  ASSERT_EQ(p["dbBlocks"].size(), 2u);
  EXPECT_EQ(p["dbBlocks"][0], (json{{"dbNumber", 1}, {"rawHex", db1_first_40()}, {"byteCount", 40},
                                    {"parsed", {{"burner", 20.0}, {"et", 257.1}}}}));
  EXPECT_EQ(p["dbBlocks"][1]["dbNumber"], 2);
  EXPECT_EQ(p["dbBlocks"][1]["byteCount"], 40);
  EXPECT_EQ(p["dbBlocks"][1]["parsed"], (json{{"bean", 0.0}}));

  // Setpoint-style writes on the cached write session.
  EXPECT_TRUE(call_ok("serial_write_db", {{"dbNumber", 2}, {"start", 0}, {"value", 2000}}).is_null());
  // 2000 / 10 = 200.0 has to be seen before 2005 is written; otherwise the reader might never
  // publish it and the step for the rate of rise would be unknown.
  auto at_200 = wait_for_point(app_, "bt", 200.0);
  ASSERT_TRUE(at_200);
  call_ok("serial_write_db", {{"dbNumber", 2}, {"start", 0}, {"value", 2005}});
  // The rate compares neighbouring points, so this follows the latest point still at 200.0 until
  // the first one at 200.5 arrives.
  json before = *at_200;
  std::optional<json> after;
  for (int i = 0; i < 20 && !after; ++i) {
    auto e = app_.wait_for_event("roasting:data", 10s);  // one poll, however loaded the machine
    ASSERT_TRUE(e);
    if (e->payload["bt"] == 200.5) after = e->payload; else before = e->payload;
  }
  ASSERT_TRUE(after);
  // Timestamps are in seconds and the rate is per minute: a rise of 0.5 over 0.6 s gives 0.5 / 0.6
  // * 60 = 50.
  const double dt = (*after)["timestamp"].get<double>() - before["timestamp"].get<double>();
  EXPECT_NEAR((*after)["ror"].get<double>(), 0.5 / dt * 60, 1e-9);

  call_ok("serial_write_db_real", {{"dbNumber", 2}, {"start", 20}, {"value", 1.5}});
  call_ok("serial_write_db_bool", {{"dbNumber", 2}, {"byteOffset", 30}, {"bitOffset", 1}, {"value", true}});
  call_ok("serial_write_db", {{"dbNumber", 2}, {"start", 36}, {"value", -100}});
  // Bytes 0A 0B make 2571, the same raw value that "et" shows as 257.1.
  EXPECT_EQ(call_ok("serial_read_db_int", {{"dbNumber", 1}, {"start", 10}}), 2571);
  EXPECT_EQ(call_ok("serial_read_db_int", {{"dbNumber", 2}, {"start", 36}}), -100);  // FF 9C
  {
    // The block releases the lock before the commands below need the session. Five writes and two
    // reads make up the seven jobs.
    auto session = manager_of(app_)->write_session().lock();
    ASSERT_TRUE(session->has_value());
    EXPECT_EQ((*session)->pdu_ref(), 8);  // seven jobs on the one session opened by the first write
  }

  // The reader's own connection sees what the writes left in the server.
  std::optional<std::string> db2;
  ASSERT_TRUE(wait_until([&] {
    auto e = app_.wait_for_event("roasting:data", 2s);
    if (!e) return false;
    db2 = e->payload["dbBlocks"][1]["rawHex"];
    // 1.5 as a big-endian 32-bit float is 3F C0 00 00. Byte 20 starts at character 60, and four
    // bytes with three spaces take 11 characters.
    return db2->substr(20 * 3, 11) == "3F C0 00 00";
  }));
  EXPECT_EQ(db2->substr(0, 5), "07 D5");        // 2005
  EXPECT_EQ(db2->substr(30 * 3, 2), "02");      // bit 1 of byte 30
  EXPECT_EQ(db2->substr(36 * 3, 5), "FF 9C");   // -100

  // The address is passed as a URL, so the probe has to reduce it to the bare host. It runs while
  // the live connection is still open.
  auto probe = call_ok("serial_probe", {{"ip", "https://127.0.0.1/"}, {"protocol", "s7"}, {"port", peer_->port()}});
  EXPECT_EQ(probe["status"], "ready");
  EXPECT_EQ(probe["tcpReachable"], true);
  EXPECT_EQ(probe["protocolOk"], true);

  ASSERT_TRUE(app_.call("serial_disconnect").ok);
  // Disconnecting also empties the cached write session, and the write below must be refused
  // rather than open a new one.
  EXPECT_FALSE(manager_of(app_)->write_session().lock()->has_value());
  auto after_disconnect = app_.call("serial_write_db", {{"request", {{"dbNumber", 2}, {"start", 0}, {"value", 1}}}});
  EXPECT_EQ(after_disconnect.error_text(), "Serial error: Not connected — cannot write to PLC");
}

// A write to a block the server lacks must not leave a cached session behind, and the next valid
// write must open one by itself.
TEST_F(LiveS7, MissingBlockCostsTwoAttemptsAndEmptiesTheSession) {
  ASSERT_TRUE(app_.call("serial_connect", connect_args("s7", peer_->port(), s7_map(), 1000)).ok);
  call_ok("serial_write_db", {{"dbNumber", 2}, {"start", 0}, {"value", 1}});
  ASSERT_TRUE(manager_of(app_)->write_session().lock()->has_value());
  auto missing = app_.call("serial_write_db", {{"request", {{"dbNumber", 77}, {"start", 0}, {"value", 1}}}});
  ASSERT_FALSE(missing.ok);
  // rfind with position 0 tests for a prefix; the reason after it is left open.
  EXPECT_EQ(missing.error_text().rfind("Serial error: S7 write DB77 ", 0), 0u) << missing.error_text();
  EXPECT_FALSE(manager_of(app_)->write_session().lock()->has_value());
  call_ok("serial_write_db", {{"dbNumber", 2}, {"start", 0}, {"value", 2}});  // a new session
  EXPECT_TRUE(manager_of(app_)->write_session().lock()->has_value());
}

TEST_F(LiveS7, PeerLossEndsTheReaderAndNothingLeaks) {
  // Taken with the server and app already running, so any difference at the end comes from the
  // connection.
  const int fds_before = open_fd_count();
  ASSERT_TRUE(app_.call("serial_connect", connect_args("s7", peer_->port(), s7_map(), 100)).ok);
  ASSERT_TRUE(app_.wait_for_event("roasting:data", 5s));

  // Destroying the peer ends the server under the running reader.
  peer_.reset();
  auto lost = app_.wait_for_event("roasting:status", 10s);
  ASSERT_TRUE(lost);
  // Compares the raw text, which also fixes the key order. "All 2" stands for DB 1 and DB 2.
  EXPECT_EQ(lost->raw.find(R"({"message":"S7 communication lost: Serial error: All 2 DB reads failed — connection lost","status":"error"})") !=
                std::string::npos,
            true)
      << lost->raw;
  auto stopped = app_.wait_for_event("roasting:status", 10s);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->payload, (json{{"message", "S7 reader stopped after sustained failures"}, {"status", "disconnected"}}));
  // Comparing with true also rejects nullopt: the record has to outlive its reader until the
  // disconnect.
  EXPECT_TRUE(wait_until([&] { return reader_finished(app_) == true; }));
  const auto points = app_.events_named("roasting:data").size();
  // 300 ms is about three polls at the 100 ms interval, long enough for a reader still running to
  // add a point.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(app_.events_named("roasting:data").size(), points);

  ASSERT_TRUE(app_.call("serial_disconnect").ok);
  EXPECT_EQ(open_fd_count(), fds_before);
}

}  // namespace
}  // namespace brimvale
