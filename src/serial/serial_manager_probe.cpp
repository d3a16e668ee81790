// The roaster probe: is the controller reachable, and does it speak its
// protocol? Never touches the connection record, reader, write session or
// scanner; may start or reuse the forwarding proxy through the address step.
#include <chrono>

#include "serial/connect_host.h"
#include "serial/modbus_client.h"
#include "serial/serial_manager.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;

ProbeResult probe_result(std::string status, std::string detail, bool tcp, bool protocol,
                         std::chrono::steady_clock::time_point started) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  return ProbeResult{std::move(status), std::move(detail), tcp, protocol,
                     static_cast<std::uint64_t>(std::chrono::duration_cast<milliseconds>(elapsed).count())};
}

}  // namespace

ProbeResult SerialManager::probe_roaster(std::string_view host, std::string_view protocol,
                                         std::optional<std::uint16_t> port) {
  const std::string normalized = normalize_host(host);
  const auto started = std::chrono::steady_clock::now();
  const bool s7 = protocol == "s7";
  const std::uint16_t used_port = port.value_or(s7 ? 102 : 502);

  auto address = resolve_target_addr(normalized, used_port);
  if (!address.ok()) {
    return probe_result("unreachable", "Cannot reach " + normalized + ": " + address.error().display(), false, false,
                        started);
  }
  auto stream = tcp_connect_direct(*address, milliseconds(3000));
  if (!stream.ok()) {
    return probe_result("unreachable", "TCP connect failed: " + stream.error().message(), false, false, started);
  }
  (void)stream->set_read_timeout(milliseconds(2000));
  (void)stream->set_write_timeout(milliseconds(2000));

  bool verified = false;
  if (s7) {
    stream->close();
    verified = s7_connect_direct(*address, milliseconds(2000)).ok();  // the session closes at once
  } else {
    ModbusTcpClient client(std::move(stream).value(), 1);
    verified = client.read_registers(4, 0, 1).ok() || client.read_registers(3, 0, 1).ok();
  }
  if (verified) return probe_result("ready", "Roaster is ready", true, true, started);
  return probe_result("standby", "TCP reachable but protocol verification failed — roaster may be in standby", true,
                      false, started);
}

}  // namespace brimvale
