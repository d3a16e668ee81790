/*
 * Polls the sensors of a register map over Modbus and feeds the decoded values to the shared live
 * reader loop. Enabled sensors are grouped by function code and unit id, each group is read as one
 * address range, and each sensor is then decoded from its own group's registers. The worker owns
 * the connection, map and app handle through one context, which is released when the loop ends. A
 * read error fails the whole poll, and the loop counts it.
 */
#include "serial/modbus_reader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/text_format.h"
#include "serial/live_reader.h"

namespace brimvale {
namespace {

// Longer group ranges are split into several requests of at most this size.
constexpr std::uint16_t kMaxRegistersPerRequest = 125;

// Process-wide count of successful polls with a map, for the debug lines.
std::atomic<std::uint32_t> g_successful_polls{0};

// One past the sensor's last register: an f32 at address 10 ends at 12, any one-register type
// there at 11.
std::uint16_t sensor_end(const SensorMapping& s) {
  const std::uint16_t width = (s.data_type == "f32" || s.data_type == "u32") ? 2 : 1;
  return static_cast<std::uint16_t>(s.address + width);
}

// A sensor's own settings win over the map's. Grouping and decoding must both use this key, or a
// sensor would not find its registers.
std::pair<std::uint8_t, std::uint8_t> group_key(const ModbusRegisterMap& map, const SensorMapping& s) {
  return {s.function_code.value_or(map.function_code), s.unit_id.value_or(map.unit_id)};
}

template <class T>
std::string optional_debug(const std::optional<T>& v) {
  if (!v) return "None";
  // The branch has to be constexpr, because std::to_string does not compile for a std::string.
  if constexpr (std::is_same_v<T, std::string>) {
    return "Some(" + debug_quote(*v) + ")";
  } else {
    return "Some(" + std::to_string(*v) + ")";
  }
}

std::string sensor_values_debug(const SensorValues& values) {
  std::string text = "{";
  bool first = true;
  for (const auto& [key, value] : values) {
    if (!first) text += ", ";
    first = false;
    text += debug_quote(key) + ": " + format_display_float(value);
  }
  return text + "}";
}

void write_debug_lines(const ModbusPollData& data, const ModbusRegisterMap& map, const SensorValues& decoded) {
  // fetch_add gives the count before the increment, so values are printed on polls 0, 100, 200 and
  // so on, and the sensor list on poll 0. The count is shared by the process, so a reader started
  // later continues it. Relaxed order is enough, as no other data depends on it.
  const std::uint32_t n = g_successful_polls.fetch_add(1, std::memory_order_relaxed);
  if (n % 100 != 0) return;
  std::fprintf(stderr, "[Modbus reader #%u] parsed=%s\n", n, sensor_values_debug(decoded).c_str());
  if (n != 0) return;
  std::fprintf(stderr, "[Modbus reader] regs.len=%zu global_start=%u\n", data.merged.size(),
               static_cast<unsigned>(data.global_start));
  for (const auto& [key, s] : map.sensors) {
    std::fprintf(stderr, "[Modbus reader] sensor: key=%s addr=%u fc=%s bo=%s en=%s\n", key.c_str(),
                 static_cast<unsigned>(s.address), optional_debug(s.function_code).c_str(),
                 optional_debug(s.byte_order).c_str(), s.enabled ? "true" : "false");
  }
}

struct ModbusReaderContext {
  ModbusReaderContext(AppHandle a, ModbusTcpClient c, std::optional<ModbusRegisterMap> m)
      : app(std::move(a)), client(std::move(c)), map(std::move(m)) {}
  AppHandle app;
  ModbusTcpClient client;
  std::optional<ModbusRegisterMap> map;
};

}  // namespace

std::vector<ModbusGroupRead> modbus_sensor_groups(const ModbusRegisterMap& map) {
  struct Span {
    // An inverted range, so that the first sensor sets both ends through min and max.
    std::uint16_t start = 0xFFFF;
    std::uint16_t end = 0;
  };
  std::map<std::pair<std::uint8_t, std::uint8_t>, Span> spans;
  for (const auto& [key, sensor] : map.sensors) {
    if (!sensor.enabled) continue;
    // The entry is created here, after the enabled test, so a group with only disabled sensors
    // does not exist and causes no request.
    Span& span = spans[group_key(map, sensor)];
    span.start = std::min(span.start, sensor.address);
    span.end = std::max(span.end, sensor_end(sensor));
  }
  std::vector<ModbusGroupRead> groups;
  for (const auto& [key, span] : spans) {
    ModbusGroupRead g;
    g.function_code = key.first;
    g.unit_id = key.second;
    g.start = span.start;
    // A one-register sensor at 10 and an f32 at 20 give start 10, end 22 and count 12; the unused
    // registers between them are read too.
    g.count = static_cast<std::uint16_t>(span.end - span.start);
    groups.push_back(std::move(g));
  }
  return groups;
}

Result<ModbusPollData> modbus_read_sensor_registers(const ModbusRegisterReader& read, const ModbusRegisterMap& map) {
  ModbusPollData data;
  data.groups = modbus_sensor_groups(map);
  // With no enabled sensor the poll succeeds without sending anything, and merged stays empty.
  if (data.groups.empty()) return data;

  std::uint16_t global_start = 0xFFFF;
  std::uint16_t global_end = 0;
  for (const auto& g : data.groups) {
    global_start = std::min(global_start, g.start);
    global_end = std::max(global_end, static_cast<std::uint16_t>(g.start + g.count));
  }
  data.global_start = global_start;
  // Zeros fill the addresses that no group covers. Groups at 10 to 21 and 100 to 109 give start 10
  // and 100 entries, of which 22 to 99 stay 0.
  data.merged.assign(static_cast<std::uint16_t>(global_end - global_start), 0);

  for (auto& g : data.groups) {
    // Codes other than 3 are sent as 4, but the group keeps its original code, which
    // decode_modbus_groups needs to match sensors.
    const std::uint8_t code_sent = g.function_code == 3 ? 3 : 4;
    g.registers.reserve(g.count);
    // A count of 300 is read as 125, 125 and 50 registers, at offsets 0, 125 and 250. The offset
    // advances by the number asked for, so read must answer exactly that many values to keep
    // addresses aligned.
    for (std::uint32_t done = 0; done < g.count;) {
      const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(kMaxRegistersPerRequest, g.count - done));
      auto part = read(code_sent, g.unit_id, static_cast<std::uint16_t>(g.start + done), count);
      if (!part.ok()) return std::move(part).error();
      g.registers.insert(g.registers.end(), part->begin(), part->end());
      done += count;
    }
    // Where the ranges of two groups overlap, the later one in key order overwrites the earlier
    // one in merged; each group's own registers are unaffected.
    const std::size_t offset = static_cast<std::uint16_t>(g.start - global_start);
    for (std::size_t i = 0; i < g.registers.size() && offset + i < data.merged.size(); ++i) {
      data.merged[offset + i] = g.registers[i];
    }
  }
  return data;
}

Result<ModbusPollData> modbus_read_sensor_registers(ModbusTcpClient& client, const ModbusRegisterMap& map) {
  return modbus_read_sensor_registers(
      [&client](std::uint8_t function_code, std::uint8_t unit_id, std::uint16_t start, std::uint16_t count) {
        // The unit id is set before each request because groups may address different units; the
        // client keeps the last one afterwards.
        client.set_unit_id(unit_id);
        return client.read_registers(function_code, start, count);
      },
      map);
}

// Works from each group's own registers rather than merged, where address 10 under function 3 and
// address 10 under function 4 share one entry. A sensor that cannot be decoded is left out of the
// result.
SensorValues decode_modbus_groups(const ModbusPollData& data, const ModbusRegisterMap& map) {
  SensorValues decoded;
  for (const auto& [key, sensor] : map.sensors) {
    if (!sensor.enabled) continue;
    const auto group_of_sensor = group_key(map, sensor);
    for (const auto& g : data.groups) {
      if (std::make_pair(g.function_code, g.unit_id) != group_of_sensor) continue;
      if (auto value = decode_modbus_sensor(g.registers, sensor, g.start)) decoded[key] = *value;
      // Group keys are unique, so no later group can match.
      break;
    }
  }
  return decoded;
}

WorkerHandle spawn_modbus_reader(AppHandle app, ModbusTcpClient client, std::optional<RegisterMap> register_map,
                                 std::uint64_t poll_interval_ms) {
  std::optional<ModbusRegisterMap> map;
  if (register_map) {
    // A register map of another kind is treated like no map at all.
    if (auto* modbus = std::get_if<ModbusRegisterMap>(&*register_map)) map = std::move(*modbus);
  }
  register_map.reset();
  auto context = std::make_shared<ModbusReaderContext>(std::move(app), std::move(client), std::move(map));
  return spawn_worker([context = std::move(context), poll_interval_ms](const std::atomic<bool>& stop) mutable {
    LiveReaderSettings settings{"Modbus", poll_interval_ms, AirflowKeyOrder::AirflowFirst};
    // Borrows the context from the enclosing closure, which outlives the loop, so poll must not be
    // called after the reset below.
    LivePollFn poll = [&context]() -> Result<LivePoll> {
      if (!context->map) {
        std::fprintf(stderr, "[Modbus reader] No register map configured. Cannot parse sensor data.\n");
        // This is a success with no list: the controller is not contacted, and the loop does not
        // count a failure.
        return LivePoll();
      }
      auto data = modbus_read_sensor_registers(context->client, *context->map);
      if (!data.ok()) return std::move(data).error();
      SensorValues decoded = decode_modbus_groups(*data, *context->map);
      write_debug_lines(*data, *context->map, decoded);
      ReadDbResult block;
      // Counts two bytes for each merged register, gaps included: 100 entries give 200.
      block.byteCount = 2 * static_cast<std::uint64_t>(data->merged.size());
      block.parsed = std::move(decoded);
      return LivePoll(std::vector<ReadDbResult>{std::move(block)});
    };
    run_live_reader(settings, poll, stop, context->app, system_live_clock());
    context.reset();  // closes the controller connection as the reader ends
  });
}

}  // namespace brimvale
