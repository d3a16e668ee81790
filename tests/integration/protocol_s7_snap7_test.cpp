// The S7 client against a real S7 server (snap7, through node-snap7),
// started on a free 127.0.0.1 port for this test suite.

#include <gtest/gtest.h>

#include <memory>

#include "serial/s7_client.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::PeerProcess;
using Bytes = std::vector<uint8_t>;

// Runs the client against one server process shared by the whole suite, with a fresh connection
// for each test. Suite setup starts the server or keeps the reason it could not, and SetUp then
// skips the test with that reason. Since the server outlives a single test, successful writes go
// to block 2, while the tests that expect byte i to hold i read block 1. The PDU reference starts
// over with each connection, so exact counts can be checked whatever ran before.
class S7ClientSnap7 : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why_not;
    auto peer = PeerProcess::start(PeerProcess::Kind::Snap7Server, &why_not);
    if (peer) server_ = std::make_unique<PeerProcess>(std::move(*peer));
    why_not_ = why_not;
  }
  static void TearDownTestSuite() { server_.reset(); }

  void SetUp() override {
    if (!server_) GTEST_SKIP() << "snap7 server unavailable: " << why_not_;
    // Captures stderr around the connect alone, to keep the handshake log for the first test. The
    // capture has to end before the assertion below, which would otherwise return with stderr
    // still redirected.
    testing::internal::CaptureStderr();
    auto connected = S7Client::connect(server_->address(), 3000ms, 2000ms);
    connect_log_ = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(connected.ok()) << connected.error().message();
    client_ = std::make_unique<S7Client>(std::move(connected).value());
  }

  static inline std::unique_ptr<PeerProcess> server_;
  static inline std::string why_not_;
  std::unique_ptr<S7Client> client_;
  std::string connect_log_;
};

TEST_F(S7ClientSnap7, ConnectsOnTheFirstCandidateWithPdu480) {
  EXPECT_EQ(client_->pdu_size(), 480);
  EXPECT_EQ(client_->pdu_ref(), 1);
  EXPECT_NE(connect_log_.find("COTP accepted by PG rack=0 slot=0 (22 bytes)"), std::string::npos) << connect_log_;
  EXPECT_NE(connect_log_.find("[s7] negotiated PDU size: 480 bytes (at "), std::string::npos);
  EXPECT_TRUE(client_->try_clone().ok());
}

TEST_F(S7ClientSnap7, ReadsDataBlocksAndAreas) {
  auto block = client_->read_db(1, 0, 80);
  ASSERT_TRUE(block.ok()) << block.error().message();
  ASSERT_EQ(block->size(), 80u);
  for (size_t i = 0; i < block->size(); ++i) EXPECT_EQ((*block)[i], i);
  auto tail = client_->read_db(1, 250, 6);
  ASSERT_TRUE(tail.ok()) << tail.error().message();
  EXPECT_EQ(*tail, (Bytes{250, 251, 252, 253, 254, 255}));
  for (uint8_t area : {kS7AreaFlags, kS7AreaInputs, kS7AreaOutputs}) {
    SCOPED_TRACE(int{area});
    auto bytes = client_->read_area(area, 0, 2, 3);
    ASSERT_TRUE(bytes.ok()) << bytes.error().message();
    EXPECT_EQ(*bytes, (Bytes{0x42, 0x43, 0x44}));
  }
  auto value = client_->read_db_int(1, 4);
  ASSERT_TRUE(value.ok());
  // Bytes 4 and 5 of block 1 hold 0x04 and 0x05, read with the high byte first.
  EXPECT_EQ(*value, 0x0405);
  // The reference is 1 after connecting, and the six reads above (two blocks, three areas, one
  // integer) take one each.
  EXPECT_EQ(client_->pdu_ref(), 7);
}

TEST_F(S7ClientSnap7, ControllerRefusalsKeepTheConnection) {
  auto missing = client_->read_db(9, 0, 4);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "S7 read DB9: return 0x0A (Object does not exist)");
  // Four bytes from 98 reach up to byte 101, past the end of block 2.
  auto beyond = client_->read_db(2, 98, 4);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().message(), "S7 read DB2: return 0x05 (Invalid address)");
  auto area_beyond = client_->read_area(kS7AreaFlags, 0, 62, 4);
  ASSERT_FALSE(area_beyond.ok());
  EXPECT_EQ(area_beyond.error().message(), "S7 read area: return code 0x05");
  auto write_missing = client_->write_db_int(9, 0, 1);
  ASSERT_FALSE(write_missing.ok());
  EXPECT_EQ(write_missing.error().message(), "S7 write DB9 return code: 0x0A");
  EXPECT_TRUE(client_->is_open());
  // A further read shows that requests and answers are still in step after four refusals.
  EXPECT_TRUE(client_->read_db(1, 0, 1).ok());
}

TEST_F(S7ClientSnap7, WritesReachTheDataBlock) {
  ASSERT_TRUE(client_->write_db_int(2, 0, -12345).ok());
  auto value = client_->read_db_int(2, 0);
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, -12345);

  ASSERT_TRUE(client_->write_db_real(2, 4, 98.5f).ok());
  auto real = client_->read_db(2, 4, 4);
  ASSERT_TRUE(real.ok());
  // 98.5 is 1.5390625 * 2^6, as a big-endian IEEE 754 single 0x42C50000.
  EXPECT_EQ(*real, (Bytes{0x42, 0xC5, 0x00, 0x00}));

  ASSERT_TRUE(client_->write_db_bool(2, 10, 3, true).ok());
  ASSERT_TRUE(client_->write_db_bool(2, 10, 0, true).ok());
  ASSERT_TRUE(client_->write_db_bool(2, 10, 3, false).ok());
  auto bits = client_->read_db(2, 10, 2);
  ASSERT_TRUE(bits.ok());
  // Bits 3 and 0 make 0x09, and clearing bit 3 leaves 0x01, so each write kept the other bit.
  EXPECT_EQ(*bits, (Bytes{0x01, 0x00}));

  auto refused = client_->write_db_bool(2, 10, 8, true);
  ASSERT_FALSE(refused.ok());
  bits = client_->read_db(2, 10, 2);
  ASSERT_TRUE(bits.ok());
  EXPECT_EQ(*bits, (Bytes{0x01, 0x00})) << "the refused write must not touch byte 11";
}

TEST_F(S7ClientSnap7, ReadsAWholeBlockInOneJob) {
  auto block = client_->read_db(1, 0, 256);
  ASSERT_TRUE(block.ok()) << block.error().message();
  EXPECT_EQ(block->size(), 256u);
  EXPECT_EQ(block->back(), 255);
  // 300 bytes would still fit a 480-byte PDU, so the refusal comes from the block's length.
  auto past_end = client_->read_area(kS7AreaDataBlocks, 1, 0, 300);
  ASSERT_FALSE(past_end.ok());
  EXPECT_EQ(past_end.error().message(), "S7 read area: return code 0x05");
  EXPECT_TRUE(client_->is_open());
}

}  // namespace
}  // namespace brimvale
