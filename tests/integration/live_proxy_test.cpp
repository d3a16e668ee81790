// The forwarding-proxy road end to end: the direct route to a real S7 server
// (snap7) reports "No route to host" (injected: loopback cannot produce it),
// so the connect starts the real proxy under /usr/bin/python3 and the live
// reader and the one-shot writes reach the server through it.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <memory>
#include <thread>

#include "serial/serial_manager.h"
#include "support/peers.h"
#include "unit/serial/reader_test_support.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using test::PeerProcess;
using testing_support::RecordingSink;

TEST(LiveProxy, NoRouteConnectStreamsAndWritesThroughTheProxy) {
  std::string why_not;
  auto peer = PeerProcess::start(PeerProcess::Kind::Snap7Server, &why_not);
  if (!peer) GTEST_SKIP() << "snap7 server unavailable: " << why_not;

  const std::uint16_t plc_port = peer->port();
  std::atomic<int> blocked_dials{0};
  SerialManagerOptions options;
  options.direct_dial_fault = [&](const SocketAddress& a) -> std::optional<std::string> {
    if (a.port() != plc_port) return std::nullopt;
    ++blocked_dials;
    return "No route to host (os error 113)";
  };
  auto manager = std::make_shared<SerialManager>(options);
  auto sink = std::make_shared<RecordingSink>();

  auto map = deserialize_register_map(
      R"({"protocol":"s7","dbNumber":1,"readSize":16,"sensors":{"et":{"enabled":true,"address":10,"dataType":"u16","scale":10}}})");
  ASSERT_TRUE(map.ok());
  auto info = manager->connect_tcp("127.0.0.1", "s7", std::move(map).value(), plc_port, 100, AppHandle(sink));
  ASSERT_TRUE(info.ok()) << info.error().message();
  EXPECT_EQ(info->manufacturer, "S7:127.0.0.1");
  EXPECT_EQ(blocked_dials.load(), 1);

  pid_t proxy_pid;
  {
    auto slot = manager->proxy().lock();
    ASSERT_TRUE(slot->has_value());
    EXPECT_EQ((*slot)->target_port, plc_port);
    proxy_pid = (*slot)->child.pid();
  }
  EXPECT_EQ(manager->connection().lock()->value().port, plc_port);  // the controller's port is recorded

  // Points arrive through the proxy.
  for (int i = 0; i < 200 && sink->events().empty(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(sink->events().empty());
  EXPECT_EQ(sink->events()[0].name, "roasting:data");
  EXPECT_EQ(sink->events()[0].json()["et"], 257.1);

  // A one-shot write finds the live proxy for the same target: no direct
  // test, no new process.
  ASSERT_TRUE(manager->s7_write_db(2, 0, 1234).ok());
  EXPECT_EQ(blocked_dials.load(), 1);
  EXPECT_EQ(manager->proxy().lock()->value().child.pid(), proxy_pid);
  auto read = manager->s7_read_db_int(2, 0);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, 1234);

  ASSERT_TRUE(manager->disconnect_current().ok());
  EXPECT_FALSE(manager->proxy().lock()->has_value());
  EXPECT_NE(kill(proxy_pid, 0), 0);  // killed and reaped
}

TEST(LiveProxy, NoRouteWithAProxyThatCannotStartFailsTheConnectCleanly) {
  std::string why_not;
  auto peer = PeerProcess::start(PeerProcess::Kind::Snap7Server, &why_not);
  if (!peer) GTEST_SKIP() << "snap7 server unavailable: " << why_not;
  SerialManagerOptions options;
  options.proxy_interpreter = "/nonexistent/python3";
  options.direct_dial_fault = [](const SocketAddress&) -> std::optional<std::string> {
    return "No route to host (os error 113)";
  };
  SerialManager manager(options);
  auto info = manager.connect_tcp("127.0.0.1", "s7", std::nullopt, peer->port(), 1000, AppHandle());
  ASSERT_FALSE(info.ok());
  EXPECT_EQ(info.error().message(), "Failed to start TCP proxy: No such file or directory (os error 2)");
  EXPECT_FALSE(manager.connection().lock()->has_value());
  EXPECT_FALSE(manager.connecting());
}

}  // namespace
}  // namespace brimvale
