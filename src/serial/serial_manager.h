#pragma once
// SerialManager: the one long-lived object through which every device
// command reaches the roaster's controller.
//
// State, each slot under its own lock:
//   connection_     the current connection record (host, port, protocol and
//                   the live reader that owns the controller socket)
//   write_session_  the cached S7 session of the one-shot S7 reads and writes
//   scanner_        the register-scan thread
//   proxy_          the running local forwarding proxy
//   connecting_     atomic: a connect is under way (the only guard against two)
//
// Lock order (a thread holding several takes them in this order only):
//   connection_ -> proxy_          (disconnect stops the proxy under connection_)
//   write_session_ -> proxy_start_ -> proxy_
//                                  (a one-shot S7 operation may start the proxy)
//   connection_ and write_session_ are never held together; proxy_ is always
//   last; scanner_ is never held with another lock. Reader and scan threads
//   take no lock here, so joining them under a lock cannot deadlock.
//
// Connection states (connection_, connecting_):
//   idle       --connect_tcp-->            connecting
//   connecting --success--> connected;  --failure--> idle (never a record)
//   connected  --reader ends by itself--> stale (record kept, reader finished)
//   connected, stale --disconnect--> idle;  --connect_tcp--> connecting
// One-shot operations and the scan start use the record's target in both
// connected and stale.
//
// A poisoned lock is reported as "Lock poisoned: {}" (connection_),
// "Write session lock poisoned: {}" (write_session_), "Scanner lock poisoned:
// {}" (scanner_); a poisoned proxy_ is passed over silently.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/result_records.h"
#include "runtime/device_worker.h"
#include "runtime/poison_mutex.h"
#include "serial/register_map.h"
#include "serial/s7_client.h"
#include "serial/tcp_proxy.h"
#include "serial/tcp_stream.h"

namespace brimvale {

// Present from a successful connect until the next disconnect or connect.
struct ActiveConnection {
  std::string host;      // normalised, without port
  std::string protocol;  // "s7" or "modbus"
  std::optional<WorkerHandle> reader;  // the live reader; taken out when the connection ends
  std::uint16_t port = 0;              // the port actually used
};

// Host, port and protocol of the current connection, copied under its lock.
struct ConnectionTarget {
  std::string host;
  std::uint16_t port = 0;
  std::string protocol;
};

struct SerialManagerOptions {
  std::string proxy_interpreter = "/usr/bin/python3";
  // How long a starting proxy may take to announce its port.
  std::chrono::milliseconds proxy_ready_timeout{5000};
  // Test seam: when set and it answers a text for an address, every direct
  // (not proxied) dial of the manager to that address fails with that text,
  // as the system would report it ("No route to host (os error 113)").
  std::function<std::optional<std::string>(const SocketAddress&)> direct_dial_fault;
};

class SerialManager {
 public:
  explicit SerialManager(SerialManagerOptions options = {});
  // Stops the reader, the scan and the proxy (the process must not keep any).
  ~SerialManager();
  SerialManager(const SerialManager&) = delete;
  SerialManager& operator=(const SerialManager&) = delete;

  // ---- connect and disconnect ----
  // Disconnects, opens and verifies the connection, starts its live reader and
  // records it. Blocking: call it on a worker thread.
  Result<DeviceInfo> connect_tcp(std::string_view host, std::string_view protocol,
                                 std::optional<RegisterMap> register_map, std::optional<std::uint16_t> port,
                                 std::uint64_t poll_interval_ms, AppHandle app);
  // Drops the write session, stops and joins the reader, stops the proxy.
  Result<void> disconnect_current();

  // ---- probe ----
  ProbeResult probe_roaster(std::string_view host, std::string_view protocol, std::optional<std::uint16_t> port);

  // ---- forwarding proxy ----
  Result<SocketAddress> start_tcp_proxy(std::string_view host, std::uint16_t port);
  void stop_tcp_proxy();
  // The address to dial for host:port: a live proxy's for that target, the
  // direct address, or a new proxy's when the direct route reports no route.
  Result<SocketAddress> resolve_target_addr(std::string_view host, std::uint16_t port);

  // ---- one-shot reads and writes ----
  Result<ConnectionTarget> write_target();
  Result<std::int16_t> s7_read_db_int(std::uint16_t db, std::uint16_t start);
  Result<void> s7_write_db(std::uint16_t db, std::uint16_t start, std::int16_t value);
  Result<void> s7_write_db_real(std::uint16_t db, std::uint16_t start, float value);
  Result<void> s7_write_db_bool(std::uint16_t db, std::uint16_t byte, std::uint8_t bit, bool value);
  Result<void> modbus_write_coil(std::uint16_t address, bool value, std::uint8_t unit_id);
  Result<void> modbus_write_register(std::uint16_t address, std::int16_t value, std::uint8_t unit_id);
  Result<TcpStream> modbus_write_connect(std::string_view host, std::uint16_t port);

  // ---- slots, for the register scan and for tests ----
  PoisonMutex<std::optional<ActiveConnection>>& connection() { return connection_; }
  PoisonMutex<std::optional<S7Client>>& write_session() { return write_session_; }
  PoisonMutex<std::optional<WorkerHandle>>& scanner() { return scanner_; }
  PoisonMutex<std::optional<TcpProxy>>& proxy() { return proxy_; }
  bool connecting() const { return connecting_.load(); }

 private:
  Result<DeviceInfo> connect_s7(const std::string& host, std::optional<std::uint16_t> port,
                                std::optional<RegisterMap> register_map, std::uint64_t poll_interval_ms,
                                AppHandle app);
  Result<DeviceInfo> connect_modbus(const std::string& host, std::optional<std::uint16_t> port,
                                    std::optional<RegisterMap> register_map, std::uint64_t poll_interval_ms,
                                    AppHandle app);
  Result<void> store_connection(const std::string& host, std::string protocol, WorkerHandle reader,
                                std::uint16_t port);
  template <class T, class Job>
  Result<T> s7_one_shot(Job job);

  std::optional<std::string> direct_dial_fault(const SocketAddress& address) const;
  Result<S7Client> s7_connect_direct(const SocketAddress& address, std::chrono::milliseconds io_timeout) const;
  Result<TcpStream> tcp_connect_direct(const SocketAddress& address, std::chrono::milliseconds timeout) const;

  const SerialManagerOptions options_;
  PoisonMutex<std::optional<ActiveConnection>> connection_;
  PoisonMutex<std::optional<S7Client>> write_session_;
  PoisonMutex<std::optional<WorkerHandle>> scanner_;
  PoisonMutex<std::optional<TcpProxy>> proxy_;
  // Held for a whole proxy start, so two starts never race their children.
  std::mutex proxy_start_;
  std::atomic<bool> connecting_{false};
};

}  // namespace brimvale
