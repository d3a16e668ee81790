// The Modbus TCP client against real servers: pymodbus 3.0 (zero_mode) and a
// libmodbus server, each started on a free 127.0.0.1 port for this suite.

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "serial/modbus_client.h"
#include "support/peers.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::PeerProcess;

// Runs the same reads, writes and refusals against both servers. SetUp starts the server of the
// current kind on first use and keeps it in a static map for later tests, while the client is new
// for each test, so transaction ids start afresh. Values written to a server therefore outlast the
// test that wrote them, and the write test keeps to registers 500 and 501, which the other tests
// do not read.
class ModbusClientPeers : public testing::TestWithParam<PeerProcess::Kind> {
 protected:
  static void TearDownTestSuite() { servers_.clear(); }

  void SetUp() override {
    auto kind = GetParam();
    if (!servers_.count(kind)) {
      std::string why_not;
      auto peer = PeerProcess::start(kind, &why_not);
      // A server that cannot be started skips the test and does not fail it. Nothing is stored, so
      // the next test tries the start again.
      if (!peer) GTEST_SKIP() << "Modbus peer unavailable: " << why_not;
      servers_.emplace(kind, std::make_unique<PeerProcess>(std::move(*peer)));
    }
    auto connected = ModbusTcpClient::connect(servers_.at(kind)->address(), 3000ms, 2000ms, 1);
    ASSERT_TRUE(connected.ok()) << connected.error().message();
    client_ = std::make_unique<ModbusTcpClient>(std::move(connected).value());
  }

  static inline std::map<PeerProcess::Kind, std::unique_ptr<PeerProcess>> servers_;
  std::unique_ptr<ModbusTcpClient> client_;
};

TEST_P(ModbusClientPeers, ReadsInputAndHoldingRegisters) {
  auto input = client_->read_registers(4, 10, 3);
  ASSERT_TRUE(input.ok()) << input.error().message();
  EXPECT_EQ(*input, (std::vector<uint16_t>{10, 11, 12}));
  // 125 registers are the most one read may ask for. Holding register n starts out as 1000 + n, so
  // the last is 1000 + 124 = 1124.
  auto holding = client_->read_registers(3, 0, 125);
  ASSERT_TRUE(holding.ok()) << holding.error().message();
  ASSERT_EQ(holding->size(), 125u);
  EXPECT_EQ(holding->front(), 1000);
  EXPECT_EQ(holding->back(), 1124);
  EXPECT_EQ(client_->tid(), 2);
}

TEST_P(ModbusClientPeers, ExceptionRepliesKeepTheConnection) {
  auto beyond = client_->read_registers(4, 990, 20);
  ASSERT_FALSE(beyond.ok());
  EXPECT_EQ(beyond.error().message(), "Modbus exception: function=0x84 code=0x02 (Illegal Data Address)");
  // One above the limit. The client passes the count on unchecked, and the refusal comes from the
  // server.
  auto too_many = client_->read_registers(3, 0, 126);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().message(), "Modbus exception: function=0x83 code=0x03 (Illegal Data Value)");
  EXPECT_TRUE(client_->is_open());
  EXPECT_TRUE(client_->read_registers(4, 0, 1).ok());
}

TEST_P(ModbusClientPeers, WritesAreEchoedAndStored) {
  ASSERT_TRUE(client_->write_single_register(500, -1).ok());
  ASSERT_TRUE(client_->write_single_register(501, 1234).ok());
  auto stored = client_->read_registers(3, 500, 2);
  ASSERT_TRUE(stored.ok()) << stored.error().message();
  // A register has no sign, so -1 reads back as 0xFFFF.
  EXPECT_EQ(*stored, (std::vector<uint16_t>{0xFFFF, 1234}));
  EXPECT_TRUE(client_->write_single_coil(10, true).ok());
  EXPECT_TRUE(client_->write_single_coil(10, false).ok());
  // Coil 5000 is outside what the servers hold, so the write is answered with an exception.
  auto refused = client_->write_single_coil(5000, true);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "Modbus write coil exception: code=0x02");
  EXPECT_TRUE(client_->is_open());
}

INSTANTIATE_TEST_SUITE_P(Servers, ModbusClientPeers,
                         testing::Values(PeerProcess::Kind::PymodbusServer, PeerProcess::Kind::LibmodbusServer),
                         [](const auto& info) {
                           // The name becomes part of the test name, where gtest allows letters,
                           // digits and underscores.
                           return info.param == PeerProcess::Kind::PymodbusServer ? "Pymodbus" : "Libmodbus";
                         });

}  // namespace
}  // namespace brimvale
