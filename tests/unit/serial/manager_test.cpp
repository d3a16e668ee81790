// SerialManager without a real controller: state, host normalisation,
// poisoned locks, refused connections, the connect guard and the probe.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "loopback_listener.h"
#include "serial/connect_host.h"
#include "serial/serial_manager.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;

// Must match the text of kLockPoisonedMessage, which the manager puts behind its own prefix.
const std::string kPoisoned = "poisoned lock: another task failed inside";

// A listener on 127.0.0.1 that accepts connections and never answers; it
// closes them when told to, or when it goes away.
class SilentPeer {
 public:
  SilentPeer() {
    fd_ = open_loopback_listener(port_);
    // Accepts until accept4 fails, which is how the destructor ends this thread. Nothing is read
    // or sent, so a client that waits for a reply stays blocked until drop_clients.
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        // The slot is filled before the counter goes up, so a thread that sees the new count also
        // sees the descriptor. Slots are reused after 16 connections.
        clients_[accepted_.load() % 16] = c;
        ++accepted_;
      }
    });
  }
  ~SilentPeer() {
    drop_clients();
    // On Linux a shutdown of the listening socket wakes the blocked accept4 with an error; close
    // alone would leave it waiting and the join below would hang.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  void drop_clients() {
    for (int i = 0; i < accepted_.load() && i < 16; ++i) shutdown(clients_[i], SHUT_RDWR);
  }
  std::uint16_t port() const { return port_; }
  int accepted() const { return accepted_.load(); }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  int clients_[16] = {};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

std::uint16_t closed_port() {
  // The port number is read before the peer is destroyed on return. With the listener gone, a dial
  // to that port is refused at once instead of timing out.
  SilentPeer gone;
  return gone.port();
}

template <class T>
void poison(PoisonMutex<T>& m) {
  // The guard is destroyed by the unwinding, which poisons the mutex. The catch stays inside the
  // thread because an escaping exception would end the process, and the join makes the poisoning
  // visible to the caller.
  std::thread([&] {
    try {
      auto guard = m.lock();
      throw std::runtime_error("failure while holding the lock");
    } catch (const std::exception&) {
    }
  }).join();
}

TEST(NormalizeHost, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  192.168.0.10  ", "192.168.0.10"},
      {"\t https://192.168.0.10/// \n", "192.168.0.10"},
      {"http://plc.local/", "plc.local"},
      {"https://http://10.0.0.1", "10.0.0.1"},
      {"http://https://10.0.0.1", "https://10.0.0.1"},  // only in that order
      {"HTTPS://10.0.0.1", "HTTPS://10.0.0.1"},          // case-sensitive
      {"\u00a0\u3000plc\u2003", "plc"},                   // Unicode white space
      {"\xC0\xA0" "plc", "\xC0\xA0" "plc"},               // a malformed space is no space
      {"///", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(normalize_host(c.in), c.out);
  }
}

TEST(SerialManager, StartsWithEveryStateEmpty) {
  SerialManager manager;
  EXPECT_FALSE(manager.connection().lock()->has_value());
  EXPECT_FALSE(manager.write_session().lock()->has_value());
  EXPECT_FALSE(manager.scanner().lock()->has_value());
  EXPECT_FALSE(manager.proxy().lock()->has_value());
  EXPECT_FALSE(manager.connecting());
}

TEST(SerialManager, WithoutAConnectionEveryOneShotFailsAndOpensNothing) {
  SilentPeer watch;  // nothing may dial anything
  SerialManager manager;
  // The read shares this text with the writes, although it speaks of writing.
  const AppError expected = AppError::serial("Not connected — cannot write to PLC");
  EXPECT_EQ(manager.s7_read_db_int(1, 0).error(), expected);
  EXPECT_EQ(manager.s7_write_db(1, 0, 5).error(), expected);
  EXPECT_EQ(manager.s7_write_db_real(1, 0, 1.5f).error(), expected);
  EXPECT_EQ(manager.s7_write_db_bool(1, 0, 1, true).error(), expected);
  EXPECT_EQ(manager.modbus_write_coil(1, true, 1).error(), expected);
  EXPECT_EQ(manager.modbus_write_register(1, -1, 1).error(), expected);
  EXPECT_EQ(watch.accepted(), 0);
}

TEST(SerialManager, DisconnectWithoutConnectionSucceeds) {
  SerialManager manager;
  EXPECT_TRUE(manager.disconnect_current().ok());
  EXPECT_TRUE(manager.disconnect_current().ok());
}

TEST(SerialManager, PoisonedConnectionLock) {
  SerialManager manager;
  poison(manager.connection());
  EXPECT_EQ(manager.disconnect_current().error(), AppError::serial("Lock poisoned: " + kPoisoned));
  EXPECT_EQ(manager.write_target().error(), AppError::serial("Lock poisoned: " + kPoisoned));
  EXPECT_EQ(manager.s7_write_db(1, 0, 1).error(), AppError::serial("Lock poisoned: " + kPoisoned));
  // The port refuses connections, so the result also shows that the lock error is reported rather
  // than a dial error. The connecting mark must be cleared on this early exit as well, or later
  // connects would be rejected.
  auto connect = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, closed_port(), 1000, AppHandle());
  EXPECT_EQ(connect.error(), AppError::serial("Lock poisoned: " + kPoisoned));
  EXPECT_FALSE(manager.connecting());
}

TEST(SerialManager, PoisonedWriteSessionLock) {
  SerialManager manager;
  // Stores a connection without dialling, so that the S7 calls get past the "Not connected" check
  // and reach the write session lock. The guard is a temporary and unlocks at the end of this
  // statement, before the calls below lock the same mutex.
  manager.connection().lock()->emplace(ActiveConnection{"127.0.0.1", "s7", std::nullopt, closed_port()});
  poison(manager.write_session());
  const AppError expected = AppError::serial("Write session lock poisoned: " + kPoisoned);
  EXPECT_EQ(manager.s7_read_db_int(1, 0).error(), expected);
  EXPECT_EQ(manager.s7_write_db_bool(1, 0, 0, true).error(), expected);
  // Modbus writes do not use it, and a disconnect passes over it.
  EXPECT_NE(manager.modbus_write_coil(1, true, 1).error(), expected);
  EXPECT_TRUE(manager.disconnect_current().ok());
  EXPECT_FALSE(manager.connection().lock()->has_value());
}

TEST(SerialManager, RefusedConnectsLeaveTheManagerIdle) {
  SerialManager manager;
  const std::uint16_t port = closed_port();
  const std::string where = "127.0.0.1:" + std::to_string(port);

  // The host is cleaned before it is dialled and quoted in the error, and the protocol "fidget" is
  // handled as Modbus.
  auto modbus = manager.connect_tcp(" http://127.0.0.1/ ", "fidget", std::nullopt, port, 1000, AppHandle());
  ASSERT_FALSE(modbus.ok());
  EXPECT_EQ(modbus.error().message(), "Modbus TCP connect to " + where + " failed: Connection refused (os error 111)");

  auto s7 = manager.connect_tcp("127.0.0.1", "s7", std::nullopt, port, 1000, AppHandle());
  ASSERT_FALSE(s7.ok());
  EXPECT_EQ(s7.error().message(),
            "S7 COTP: all TSAP combinations failed. Last error: TCP connect failed: Connection refused (os error 111)");
  EXPECT_FALSE(manager.proxy().lock()->has_value());  // not a no-route failure

  // With no port given, "s7" falls back to 102, which shows up after the empty host in the text.
  // Only the start is compared, because the rest comes from the system's resolver.
  auto unknown = manager.connect_tcp("", "s7", std::nullopt, std::nullopt, 1000, AppHandle());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().message().rfind("DNS resolve failed for :102: ", 0), 0u) << unknown.error().message();

  EXPECT_FALSE(manager.connection().lock()->has_value());
  EXPECT_FALSE(manager.connecting());
}

TEST(SerialManager, ASecondConnectIsRejectedWhileOneRuns) {
  SilentPeer peer;
  SerialManager manager;
  // Result has to hold something before the thread assigns it. It is read only after the join, so
  // it needs no lock.
  Result<DeviceInfo> first = AppError::serial("not run");
  std::thread running([&] {
    first = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, peer.port(), 1000, AppHandle());
  });
  while (peer.accepted() == 0) std::this_thread::sleep_for(milliseconds(5));
  // The peer has accepted but does not answer, which holds the first connect in its verification
  // read while the second one is tried.
  EXPECT_TRUE(manager.connecting());

  auto second = manager.connect_tcp("127.0.0.1", "modbus", std::nullopt, peer.port(), 1000, AppHandle());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), AppError::serial("Connection already in progress"));
  EXPECT_TRUE(manager.connecting());  // still the first one's

  // Ends the first connect's pending read now, rather than after its timeout.
  peer.drop_clients();
  running.join();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().message().rfind("Modbus verification read failed: Serial error: ", 0), 0u)
      << first.error().message();
  EXPECT_FALSE(manager.connecting());
}

TEST(Probe, Outcomes) {
  SilentPeer silent;
  SerialManager manager;
  const std::uint16_t refused = closed_port();

  auto down = manager.probe_roaster("127.0.0.1", "modbus", refused);
  EXPECT_EQ(down.status, "unreachable");
  EXPECT_EQ(down.detail, "TCP connect failed: Connection refused (os error 111)");
  EXPECT_FALSE(down.tcpReachable);
  EXPECT_FALSE(down.protocolOk);

  auto nameless = manager.probe_roaster("https:///", "s7", std::nullopt);
  EXPECT_EQ(nameless.status, "unreachable");
  EXPECT_EQ(nameless.detail.rfind("Cannot reach : Serial error: DNS resolve failed for :102: ", 0), 0u)
      << nameless.detail;

  std::thread closer([&] {
    // The Modbus reads would wait 2 s each; closing the connection ends them.
    while (silent.accepted() == 0) std::this_thread::sleep_for(milliseconds(5));
    // Sets the lower bound for the latency checked below: the pause starts only after the probe's
    // connection was accepted, so the probe takes at least 100 ms.
    std::this_thread::sleep_for(milliseconds(100));
    silent.drop_clients();
  });
  auto standby = manager.probe_roaster(" http://127.0.0.1// ", "S7", silent.port());  // not "s7": Modbus
  closer.join();
  EXPECT_EQ(standby.status, "standby");
  EXPECT_EQ(standby.detail, "TCP reachable but protocol verification failed — roaster may be in standby");
  EXPECT_TRUE(standby.tcpReachable);
  EXPECT_FALSE(standby.protocolOk);
  EXPECT_GE(standby.latencyMs, 100u);
}

TEST(Probe, NoRouteGoesThroughTheProxy) {
  SilentPeer target;
  SerialManagerOptions options;
  const std::uint16_t port = target.port();
  // Fakes a missing route for the target's port only. The proxy listens on another port, so the
  // dial to it gets nullopt here and really takes place.
  options.direct_dial_fault = [port](const SocketAddress& a) -> std::optional<std::string> {
    if (a.port() == port) return "No route to host (os error 113)";
    return std::nullopt;
  };
  SerialManager manager(options);
  std::thread closer([&] {
    while (target.accepted() == 0) std::this_thread::sleep_for(milliseconds(5));
    // This connection was made by the proxy process; dropping it travels back through the relay
    // and ends the probe's Modbus read.
    target.drop_clients();
  });
  auto result = manager.probe_roaster("127.0.0.1", "modbus", port);
  closer.join();
  EXPECT_EQ(result.status, "standby");  // reached through the proxy, no Modbus there
  EXPECT_TRUE(result.tcpReachable);
  EXPECT_TRUE(manager.proxy().lock()->has_value());
}

}  // namespace
}  // namespace brimvale
