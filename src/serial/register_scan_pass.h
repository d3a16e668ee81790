#pragma once
// One pass of a register scan and the comparison of two passes. The passes
// read through a function, so they work the same over a controller client
// and over a scripted reader in tests.
//
// Address arithmetic is done in 32 bits: a range that ends at 65535 ends, and
// no request count or offset wraps to a small number.

#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"

namespace brimvale {

struct ScanKey {
  std::string area;  // area label
  std::uint16_t address = 0;
  auto operator<=>(const ScanKey&) const = default;
};

struct ScanSnapshot {
  std::map<ScanKey, double> values;
  std::uint32_t scanned = 0;  // values stored
  std::uint32_t errors = 0;   // read requests that failed
};

// `count` bytes at byte `offset` of the scanned S7 area.
using S7AreaRead = std::function<Result<std::vector<std::uint8_t>>(std::uint16_t offset, std::uint16_t count)>;
// `count` registers from `address` with the scan's function code.
using ModbusRegistersRead =
    std::function<Result<std::vector<std::uint16_t>>(std::uint16_t address, std::uint16_t count)>;

// "i" 0x81, "q" 0x82, "m" 0x83 for those exact one-character texts; the data
// block area 0x84 for anything else, none included ("db", "I").
std::uint8_t s7_area_code(const std::optional<std::string>& area);
// "i", "q", "m", or "db" and the block number for the data block area.
std::string s7_area_label(std::uint8_t area_code, std::uint16_t db_number);
// "holding" for function code 3, "input" for any other.
std::string modbus_area_label(std::uint8_t function_code);

// Bytes of data one S7 read may ask for: the PDU less the 18 bytes of read
// reply overhead, and never below one.
std::uint16_t s7_chunk_size(std::uint16_t pdu_size);

// The readable length in bytes from `start` (at least 2: the caller has read
// the 2 bytes at `start`), found by a binary search over the exclusive end up
// to `end`. Whether [start, e) is readable is asked with a read of its last
// bytes of at most `chunk` bytes, so no probe exceeds one PDU; for the
// contiguous areas of a controller that is the same question.
std::uint32_t s7_readable_length(const S7AreaRead& read, std::uint16_t start, std::uint16_t end,
                                 std::uint16_t chunk);

// One S7 pass over [start, min(end, start + readable_length - 1)] in chunks:
// every 4 bytes of a chunk as a big-endian float for "float", every 2 as a
// big-endian signed 16-bit value otherwise; a tail shorter than one value is
// dropped. A failed chunk is logged and counted.
ScanSnapshot scan_s7_area(const S7AreaRead& read, std::uint16_t chunk, std::uint8_t area_code,
                          std::uint16_t db_number, std::uint16_t start, std::uint16_t end,
                          std::string_view data_type, std::uint32_t readable_length);

// One Modbus pass over [start, end] in reads of at most 125 registers, each
// register stored as an unsigned value. Nothing is read when end < start.
ScanSnapshot scan_modbus_registers(const ModbusRegistersRead& read, std::uint8_t function_code,
                                   std::uint16_t start, std::uint16_t end);

// "binary", "gradual" or "significant" for a value that moved by more than
// the double epsilon; none otherwise (also when either value is NaN).
std::optional<std::string_view> classify_change(double old_value, double new_value);

// Emits "register-scan:change" for every key of `next` also in `previous`
// whose value moved, and logs their count when there are any.
void diff_snapshot(const AppHandle& app, const ScanSnapshot& previous, const ScanSnapshot& next,
                   std::optional<std::uint16_t> db_number);

}  // namespace brimvale
