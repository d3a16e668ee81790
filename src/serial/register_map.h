#pragma once
/// The register map of a roaster's controller: where each sensor lives and how
/// its raw value becomes an engineering value. Travels as JSON text (the
/// roasters table, ConnectRequest.registerMap), tagged by "protocol".
///
/// Value rule of both decoders: value = raw / divisor + offset in double
/// precision, the divisor being scale, or 1 when scale is zero (also -0.0).
/// A disabled sensor gives no value; an address outside the data gives
/// exactly 0.0, with neither division nor offset.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/result.h"

namespace brimvale {

struct SensorMapping {
  bool enabled = false;
  std::optional<std::string> name;
  std::optional<std::string> unit;
  /// S7: byte offset in the block as read from byte 0; Modbus: register address.
  uint16_t address = 0;
  /// "u16", "i16", "u32", "f32" (exact); anything else one unsigned byte (S7)
  /// or one unsigned register (Modbus).
  std::string data_type;
  double scale = 1.0;
  double offset = 0.0;
  std::optional<uint8_t> decimal_places;
  std::optional<uint16_t> db_number;     // S7: the sensor's own data block
  std::optional<uint8_t> function_code;  // Modbus: the sensor's own function code
  std::optional<uint8_t> unit_id;        // Modbus: the sensor's own unit id
  /// Modbus 32-bit types: exactly "LE" puts the low-order register first.
  std::optional<std::string> byte_order;
};

/// Sensor key ("bt", "et", ...) to mapping; iteration order is not defined.
using SensorMap = std::unordered_map<std::string, SensorMapping>;

struct ModbusRegisterMap {
  uint8_t function_code = 4;  // for sensors that name none (3 holding, 4 input)
  uint16_t start_address = 0;
  uint16_t register_count = 125;
  uint8_t unit_id = 1;  // for sensors that name none
  SensorMap sensors;
};

struct S7RegisterMap {
  uint16_t db_number = 2;  // data block of sensors that name none
  uint16_t start_byte = 0;  // carried; nothing reads it
  uint16_t read_size = 80;  // read length of the map's own block
  SensorMap sensors;
};

/// "protocol": "modbus" or "s7".
using RegisterMap = std::variant<ModbusRegisterMap, S7RegisterMap>;

/// Parses the JSON text of a register map: an object with "protocol" anywhere
/// among its keys, or an array whose first element is the protocol and whose
/// further elements are the kind's fields in declaration order. Absent fields
/// with defaults take them. The first problem ends the parse with an error of
/// kind Serialization whose message() is the reader's text ("missing field
/// `sensors`", "duplicate field `scale`", "unknown variant `S7`, expected
/// `modbus` or `s7`", "invalid type: string \"x\", expected u16", "invalid
/// value: integer `70000`, expected u16", "invalid length 3, expected struct
/// S7RegisterMap with 4 elements", "trailing characters", ...).
Result<RegisterMap> deserialize_register_map(std::string_view json_text);

/// The sensor's value from a data block read from byte 0 (big-endian values).
/// A non-finite "f32" counts as raw 0.
std::optional<double> decode_s7_sensor(std::span<const uint8_t> block, const SensorMapping& sensor);

/// The sensor's value from registers whose first has address `start`; the
/// index is (address - start) mod 65536. A non-finite "f32" passes through.
std::optional<double> decode_modbus_sensor(std::span<const uint16_t> registers, const SensorMapping& sensor,
                                           uint16_t start);

}  // namespace brimvale
