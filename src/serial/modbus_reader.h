#pragma once
// The Modbus live reader: reads the registers of a ModbusRegisterMap's
// enabled sensors and streams the decoded values (loop in live_reader.h).
//
// One poll:
//   groups   sensors grouped by (function code, unit id), each from the
//            sensor or else the map; span = lowest address .. highest end
//   requests per group, ascending (fc, unit): the client's unit id set to
//            the group's; function 3 for fc 3, else 4; at most 125 registers
//            a request; any failure fails the poll
//   decode   every sensor from its own group's registers, so sensors that
//            share an address but not a group each read their own data
//   block    one ReadDbResult {0, "", 2 x merged length, decoded}; the merged
//            list spans every group (global start .. global end)

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "runtime/device_worker.h"
#include "serial/live_events.h"
#include "serial/modbus_client.h"
#include "serial/register_map.h"
#include "serial/signal_processing.h"

namespace brimvale {

struct ModbusGroupRead {
  std::uint8_t function_code = 4;  // the group's key, as the map names it
  std::uint8_t unit_id = 1;
  std::uint16_t start = 0;
  std::uint16_t count = 0;         // span length (16-bit wrapping)
  std::vector<std::uint16_t> registers;
};

struct ModbusPollData {
  std::vector<ModbusGroupRead> groups;  // ascending (function code, unit id)
  std::vector<std::uint16_t> merged;    // global end - global start registers
  std::uint16_t global_start = 0;
};

// The groups of the enabled sensors with their spans, registers not yet read.
std::vector<ModbusGroupRead> modbus_sensor_groups(const ModbusRegisterMap& map);

// Reads `count` registers (at most 125) from `start`: function code to send,
// unit id, start, count.
using ModbusRegisterReader = std::function<Result<std::vector<std::uint16_t>>(
    std::uint8_t function_code, std::uint8_t unit_id, std::uint16_t start, std::uint16_t count)>;

Result<ModbusPollData> modbus_read_sensor_registers(const ModbusRegisterReader& read, const ModbusRegisterMap& map);
Result<ModbusPollData> modbus_read_sensor_registers(ModbusTcpClient& client, const ModbusRegisterMap& map);

// Every enabled sensor decoded from its own group's registers.
SensorValues decode_modbus_groups(const ModbusPollData& data, const ModbusRegisterMap& map);

// Starts the reader thread, which owns the client from now on (its stream
// keeps the connect's time-outs). Only a ModbusRegisterMap is kept. Throws
// "failed to spawn thread: ..." when the system refuses the thread.
WorkerHandle spawn_modbus_reader(AppHandle app, ModbusTcpClient client, std::optional<RegisterMap> register_map,
                                 std::uint64_t poll_interval_ms);

}  // namespace brimvale
