/*
 * Checks device requests, fills in their defaults, calls the shared SerialManager and writes its
 * answer as JSON text. Connects, probes, reads and writes go through run_device_worker under a
 * label, while disconnect calls the manager directly. The worker lambdas capture locals by
 * reference, so a worker must be finished with them before its command returns. Operations without
 * a result answer null through null_answer.
 */
#include "commands/serial.h"

#include <cstdio>
#include <string_view>

#include "ipc/json_writer.h"
#include "ipc/result_writers.h"
#include "runtime/device_worker.h"
#include "serial/connect_host.h"
#include "serial/register_map.h"
#include "serial/serial_manager.h"

namespace brimvale {
namespace {

constexpr std::string_view kSupportedProtocols[] = {"s7", "modbus", "fidget", "phidget", "artisan", "websocket"};

// The comparison is exact, so "s7" passes and "S7" does not.
bool is_supported_protocol(std::string_view protocol) {
  for (auto p : kSupportedProtocols) {
    if (p == protocol) return true;
  }
  return false;
}

// The answer of an operation that gives nothing.
Result<std::string> null_answer(Result<void> done) {
  if (!done.ok()) return std::move(done).error();
  return std::string("null");
}

}  // namespace

Result<std::string> serial_connect_command(AppHandle app, ManagerHandle manager, ConnectRequest request) {
  if (!is_supported_protocol(request.protocol)) {
    return AppError::serial("Unsupported protocol: " + request.protocol);
  }
  // A missing address and one of whitespace alone are rejected alike, before a worker is used. The
  // trimmed text serves this test only; connect_tcp gets the address as it was sent.
  if (!request.ipAddress || trim_unicode_whitespace(*request.ipAddress).empty()) {
    return AppError::serial("IP address is required. Configure it in roaster settings.");
  }
  // Only an absent interval becomes 1000 ms; a 0 that was sent stays 0.
  const std::uint64_t poll_interval_ms = request.pollIntervalMs.value_or(1000);
  // Stays empty when no map was sent or when it does not parse. A parse failure is only logged, so
  // it never fails the connect by itself.
  std::optional<RegisterMap> register_map;
  if (request.registerMap) {
    auto parsed = deserialize_register_map(*request.registerMap);
    if (parsed.ok()) {
      register_map = std::move(parsed).value();
    } else {
      std::fprintf(stderr, "[serial_connect] RegisterMap parse failed (using fallback): %s\n",
                   parsed.error().message().c_str());
    }
  }
  // register_map is moved out inside the lambda, so the lambda can do its work only once.
  // Everything else is used in place from this call's locals.
  auto info = run_device_worker<DeviceInfo>(
      "Connection",
      [&] {
        return manager->connect_tcp(*request.ipAddress, request.protocol, std::move(register_map), request.port,
                                    poll_interval_ms, app);
      },
      "[serial_connect]");
  if (!info.ok()) return std::move(info).error();
  return serialize_connect_result(ConnectResult{true, std::move(info).value()});
}

Result<std::string> serial_disconnect_command(ManagerHandle manager) {
  return null_answer(manager->disconnect_current());
}

Result<std::string> serial_probe_command(ManagerHandle manager, ProbeRequest request) {
  // Unlike connect, the probe uses the trimmed address itself, kept in a string of its own that
  // the lambda refers to.
  const std::string ip(trim_unicode_whitespace(request.ip));
  if (ip.empty()) return AppError::serial("IP address is required for probe");
  auto result = run_device_worker<ProbeResult>(
      "Probe", [&]() -> Result<ProbeResult> { return manager->probe_roaster(ip, request.protocol, request.port); },
      "[serial_probe]");
  if (!result.ok()) return std::move(result).error();
  return serialize_probe_result(*result);
}

// Touches no device: the manager is ignored and the list is always empty.
Result<std::string> serial_list_ports_command(ManagerHandle) { return std::string("[]"); }

Result<std::string> serial_read_db_int_command(ManagerHandle manager, ReadDbRequest request) {
  auto value = run_device_worker<std::int16_t>(
      "Read", [&] { return manager->s7_read_db_int(request.dbNumber, request.start); });
  if (!value.ok()) return std::move(value).error();
  JsonWriter w;
  // Widening keeps the sign, so a stored -5 is written as -5; the reply is a bare number from
  // -32768 to 32767.
  w.value(static_cast<std::int64_t>(*value));
  return w.take();
}

Result<std::string> serial_write_db_command(ManagerHandle manager, WriteDbRequest request) {
  return null_answer(run_device_worker<void>(
      "Write", [&] { return manager->s7_write_db(request.dbNumber, request.start, request.value); }));
}

Result<std::string> serial_write_db_real_command(ManagerHandle manager, WriteDbRealRequest request) {
  return null_answer(run_device_worker<void>(
      "Write REAL", [&] { return manager->s7_write_db_real(request.dbNumber, request.start, request.value); }));
}

Result<std::string> serial_write_db_bool_command(ManagerHandle manager, WriteDbBoolRequest request) {
  return null_answer(run_device_worker<void>("WriteBool", [&] {
    return manager->s7_write_db_bool(request.dbNumber, request.byteOffset, request.bitOffset, request.value);
  }));
}

Result<std::string> serial_write_coil_command(ManagerHandle manager, WriteCoilRequest request) {
  // An absent unit id means unit 1; a 0 that was sent is kept.
  const std::uint8_t unit_id = request.unitId.value_or(1);
  return null_answer(run_device_worker<void>(
      "WriteCoil", [&] { return manager->modbus_write_coil(request.address, request.value, unit_id); }));
}

Result<std::string> serial_write_register_command(ManagerHandle manager, WriteRegisterRequest request) {
  // Same default as for coils: 1 when absent, otherwise the value sent.
  const std::uint8_t unit_id = request.unitId.value_or(1);
  return null_answer(run_device_worker<void>(
      "WriteRegister", [&] { return manager->modbus_write_register(request.address, request.value, unit_id); }));
}

}  // namespace brimvale
