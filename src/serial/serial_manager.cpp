/*
 * Opens and ends the controller connection and finds a route to the controller, falling back to a
 * local forwarding process when the system reports no route. A connect first tears down the old
 * connection, then resolves, dials and verifies the new one, starts a reader thread that takes
 * over the socket, and records the connection last. A failure on the way therefore leaves no
 * record behind. The forwarding process has its own slot, which disconnecting empties and which
 * address lookup reuses while the process runs and the target matches.
 */
#include "serial/serial_manager.h"

#include <cstdio>

#include "serial/connect_host.h"
#include "serial/modbus_client.h"
#include "serial/modbus_reader.h"
#include "serial/s7_reader.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds kConnectTimeout{3000};
// Applies to both protocols when connecting; the S7 reader then shortens its read timeout to 500
// ms.
constexpr milliseconds kReaderIoTimeout{2000};

std::string lock_poisoned_text() { return "Lock poisoned: " + std::string(kLockPoisonedMessage); }

// Uses the first resolved address only; later ones are not tried if dialling it fails. An empty
// answer gets its own error, so front() is not called on an empty list.
Result<SocketAddress> resolve_first(const std::string& address_text) {
  auto addresses = resolve_socket_addresses(address_text);
  if (!addresses.ok()) {
    return AppError::serial("DNS resolve failed for " + address_text + ": " + addresses.error().message());
  }
  if (addresses->empty()) return AppError::serial("No address found for " + address_text);
  return addresses->front();
}

}  // namespace

SerialManager::SerialManager(SerialManagerOptions options) : options_(std::move(options)) {}

SerialManager::~SerialManager() {
  // The reader and scan handles stop and join their threads as the slots go;
  // the proxy child would outlive its record, so end it here.
  stop_tcp_proxy();
}

std::optional<std::string> SerialManager::direct_dial_fault(const SocketAddress& address) const {
  // Calling an empty std::function throws, so an unset hook is answered before the call.
  if (!options_.direct_dial_fault) return std::nullopt;
  return options_.direct_dial_fault(address);
}

// A fault is returned as a bare Io error, so resolve_target_addr can test its message for a
// missing route just as it does for a real dial.
Result<TcpStream> SerialManager::tcp_connect_direct(const SocketAddress& address, milliseconds timeout) const {
  if (auto fault = direct_dial_fault(address)) return AppError(AppError::Kind::Io, *fault);
  return TcpStream::connect(address, timeout);
}

Result<S7Client> SerialManager::s7_connect_direct(const SocketAddress& address, milliseconds io_timeout) const {
  if (auto fault = direct_dial_fault(address)) {
    // The fault is wrapped in the S7 connect's failure text, so connect_s7 has to recognise a
    // missing route inside a longer message.
    return AppError::serial("S7 COTP: all TSAP combinations failed. Last error: TCP connect failed: " + *fault);
  }
  return S7Client::connect(address, kConnectTimeout, io_timeout);
}

// ---- connect and disconnect ----

Result<DeviceInfo> SerialManager::connect_tcp(std::string_view host, std::string_view protocol,
                                              std::optional<RegisterMap> register_map,
                                              std::optional<std::uint16_t> port, std::uint64_t poll_interval_ms,
                                              AppHandle app) {
  // compare_exchange_strong needs a variable for the expected value and overwrites it on failure,
  // so it cannot be a constant.
  bool idle = false;
  if (!connecting_.compare_exchange_strong(idle, true)) {
    std::fprintf(stderr, "[connect_tcp] REJECTED — another connect is already in progress\n");
    return AppError::serial("Connection already in progress");
  }
  // Clears the flag on each return path from here on. It is created only after the exchange
  // succeeded, so a rejected call does not clear the flag of the connect still running.
  struct ClearConnecting {
    std::atomic<bool>& flag;
    ~ClearConnecting() { flag.store(false); }
  } clear{connecting_};

  const std::string normalized = normalize_host(host);
  // The old reader is joined and its socket released before the new dial, so a connect that then
  // fails leaves the manager disconnected rather than on the old connection.
  if (auto done = disconnect_current(); !done.ok()) return std::move(done).error();
  // Any protocol text other than "s7" is treated as Modbus.
  if (protocol == "s7") return connect_s7(normalized, port, std::move(register_map), poll_interval_ms, std::move(app));
  return connect_modbus(normalized, port, std::move(register_map), poll_interval_ms, std::move(app));
}

Result<DeviceInfo> SerialManager::connect_s7(const std::string& host, std::optional<std::uint16_t> port,
                                             std::optional<RegisterMap> register_map, std::uint64_t poll_interval_ms,
                                             AppHandle app) {
  const std::uint16_t used_port = port.value_or(102);
  auto address = resolve_first(host + ":" + std::to_string(used_port));
  if (!address.ok()) return std::move(address).error();

  auto client = s7_connect_direct(*address, kReaderIoTimeout);
  if (!client.ok()) {
    // Only a missing route is worth a proxy; a refusal, a timeout or a rejected handshake goes
    // straight back to the caller.
    if (!is_no_route_error(client.error().display())) return std::move(client).error();
    std::fprintf(stderr, "[s7] Direct connection blocked — starting Python TCP proxy for %s:%u\n", host.c_str(),
                 static_cast<unsigned>(used_port));
    auto proxy_address = start_tcp_proxy(host, used_port);
    if (!proxy_address.ok()) return std::move(proxy_address).error();
    std::fprintf(stderr, "[s7] Proxy ready at %s, connecting via proxy\n", proxy_address->to_string().c_str());
    client = S7Client::connect(*proxy_address, kConnectTimeout, kReaderIoTimeout);
    if (!client.ok()) return std::move(client).error();
  }

  // Keepalive is best effort: a failed clone or option does not fail the connect. It has to happen
  // before the client moves into the reader.
  if (auto second_handle = client->try_clone(); second_handle.ok()) {
    (void)second_handle->set_keepalive(seconds(30), seconds(30));
  }

  DeviceInfo info{"S7:" + host, "S7-PLC", "0.0.0"};
  WorkerHandle reader =
      spawn_s7_reader(std::move(app), std::move(client).value(), std::move(register_map), poll_interval_ms);
  // Records the controller's own host and port even when the proxy carries the traffic, so later
  // lookups can match them against the proxy's target.
  if (auto stored = store_connection(host, "s7", std::move(reader), used_port); !stored.ok()) {
    return std::move(stored).error();
  }
  return info;
}

Result<DeviceInfo> SerialManager::connect_modbus(const std::string& host, std::optional<std::uint16_t> port,
                                                 std::optional<RegisterMap> register_map,
                                                 std::uint64_t poll_interval_ms, AppHandle app) {
  const std::uint16_t used_port = port.value_or(502);
  const std::string address_text = host + ":" + std::to_string(used_port);
  auto address = resolve_first(address_text);
  if (!address.ok()) return std::move(address).error();

  // On this path a missing route is reported as an error; the proxy is not tried.
  auto stream = tcp_connect_direct(*address, kConnectTimeout);
  if (!stream.ok()) {
    return AppError::serial("Modbus TCP connect to " + address_text + " failed: " + stream.error().message());
  }
  (void)stream->set_read_timeout(kReaderIoTimeout);
  (void)stream->set_write_timeout(kReaderIoTimeout);
  ModbusTcpClient client(std::move(stream).value(), 1);

  // Function 4 reads input registers and 3 holding registers. A device may serve just one kind, so
  // either answer verifies the connection; the value is dropped, and only the second failure is
  // reported.
  if (!client.read_registers(4, 0, 1).ok()) {
    auto holding = client.read_registers(3, 0, 1);
    if (!holding.ok()) return AppError::serial("Modbus verification read failed: " + holding.error().display());
  }

  DeviceInfo info{"Modbus:" + host, "Modbus-TCP", "TCP"};
  WorkerHandle reader = spawn_modbus_reader(std::move(app), std::move(client), std::move(register_map), poll_interval_ms);
  if (auto stored = store_connection(host, "modbus", std::move(reader), used_port); !stored.ok()) {
    return std::move(stored).error();
  }
  return info;
}

// Takes ownership of a reader that is already running, so each way out must either record it or
// stop it.
Result<void> SerialManager::store_connection(const std::string& host, std::string protocol, WorkerHandle reader,
                                             std::uint16_t port) {
  {
    auto record = connection_.lock();
    if (!record.poisoned()) {
      // connect_tcp emptied the slot earlier but did not hold the lock since, so a record found
      // here is ended before it is replaced.
      if (*record) {
        (*record)->reader.reset();  // stop and join under the lock: readers take no manager lock
        record->reset();
      }
      record->emplace(ActiveConnection{host, std::move(protocol), std::move(reader), port});
      return {};
    }
  }
  reader.stop_and_join();  // the new reader must not run without a record
  return AppError::serial(lock_poisoned_text());
}

Result<void> SerialManager::disconnect_current() {
  {
    // This scope releases the session lock before connection_ is taken, as the two may not be held
    // together. A poisoned session is skipped and does not stop the disconnect.
    auto session = write_session_.lock();
    if (!session.poisoned()) session->reset();  // closes the cached session
  }
  auto record = connection_.lock();
  if (record.poisoned()) return AppError::serial(lock_poisoned_text());
  std::optional<ActiveConnection> ended = std::move(*record);
  // Moving from an optional leaves it engaged, so this reset is what marks the slot as empty.
  record->reset();
  // The reader is joined before the proxy stops, so it does not keep polling through a proxy that
  // has gone.
  if (ended && ended->reader) ended->reader->stop_and_join();
  ended.reset();
  stop_tcp_proxy();
  return {};
}

// ---- forwarding proxy ----

Result<SocketAddress> SerialManager::start_tcp_proxy(std::string_view host, std::uint16_t port) {
  // Serialises whole starts, while proxy_ itself is locked only briefly and stays free during the
  // wait for the child's announcement.
  std::lock_guard<std::mutex> one_start_at_a_time(proxy_start_);
  stop_tcp_proxy();

  auto child = launch_proxy_child(options_.proxy_interpreter, host, port);
  if (!child.ok()) return AppError::serial("Failed to start TCP proxy: " + child.error().message());

  auto line = child->read_line(options_.proxy_ready_timeout);
  if (!line.ok()) {
    // The child is not in proxy_ yet, so stop_tcp_proxy could not reach it; each failure from here
    // on has to end it directly.
    child->kill_and_wait();
    return AppError::serial("TCP proxy: failed to read port: " + line.error().message());
  }
  const std::string trimmed(trim_unicode_whitespace(*line));
  const auto local_port = parse_proxy_announcement(trimmed);
  if (!local_port) {
    child->kill_and_wait();
    return AppError::serial("TCP proxy: unexpected output: " + trimmed);
  }
  // host is a string_view and may lack a terminating null, hence the explicit length in the
  // format.
  std::fprintf(stderr, "[tcp-proxy] Python proxy started (pid=%d, localhost:%u → %.*s:%u)\n",
               static_cast<int>(child->pid()), static_cast<unsigned>(*local_port), static_cast<int>(host.size()),
               host.data(), static_cast<unsigned>(port));
  const std::string address_text = "127.0.0.1:" + std::to_string(*local_port);
  const auto address = SocketAddress::parse(address_text);
  if (!address) {
    child->kill_and_wait();
    return AppError::serial("TCP proxy: bad addr: invalid socket address syntax");
  }

  auto slot = proxy_.lock();
  if (!slot.poisoned()) {
    if (*slot) (*slot)->child.kill_and_wait();  // never left running unrecorded
    slot->reset();
    slot->emplace(TcpProxy{std::move(child).value(), std::string(host), *local_port, port});
  }
  return *address;
}

// Does nothing when the slot is empty, so callers need not check whether a proxy was started.
void SerialManager::stop_tcp_proxy() {
  auto slot = proxy_.lock();
  if (slot.poisoned() || !*slot) return;
  std::fprintf(stderr, "[tcp-proxy] Stopping proxy (pid=%d)\n", static_cast<int>((*slot)->child.pid()));
  (*slot)->child.kill_and_wait();
  slot->reset();
}

Result<SocketAddress> SerialManager::resolve_target_addr(std::string_view host, std::uint16_t port) {
  {
    // The lock ends with this scope, before the test dial and before start_tcp_proxy, which locks
    // proxy_ itself.
    auto slot = proxy_.lock();
    // The host is compared as text, so another spelling of the same machine does not match the
    // running proxy.
    if (!slot.poisoned() && *slot && (*slot)->target_port == port && (*slot)->target_host == host) {
      switch ((*slot)->child.try_wait()) {
        case ProxyChild::Status::Exited:
          std::fprintf(stderr, "[tcp-proxy] Proxy process has exited, will restart\n");
          // Only forgets the dead child. A new one starts further down, and only if the direct
          // dial still reports no route.
          slot->reset();
          break;
        case ProxyChild::Status::Running:
          if (auto local = SocketAddress::parse("127.0.0.1:" + std::to_string((*slot)->local_port))) return *local;
          break;
        case ProxyChild::Status::Unknown:
          break;
      }
    }
  }

  const std::string address_text = std::string(host) + ":" + std::to_string(port);
  auto address = resolve_first(address_text);
  if (!address.ok()) return address;

  // A trial connection with a 2-second limit, made only to learn whether the direct route works.
  auto test = tcp_connect_direct(*address, milliseconds(2000));
  if (test.ok()) return address;  // the test connection closes here
  const std::string& text = test.error().message();
  if (!is_no_route_error(text)) return address;  // the caller's own connect reports it
  std::fprintf(stderr, "[tcp-proxy] Direct TCP blocked (%s), starting Python proxy for %.*s:%u\n", text.c_str(),
               static_cast<int>(host.size()), host.data(), static_cast<unsigned>(port));
  return start_tcp_proxy(host, port);
}

}  // namespace brimvale
