/*
 * Reads an address range of a controller into a snapshot of numeric values and reports how two
 * snapshots differ. s7_readable_length probes how far an S7 area reaches; scan_s7_area and
 * scan_modbus_registers then walk a range in request-sized steps and store values under area label
 * and address. diff_snapshot pairs two snapshots by that key and lets classify_change decide which
 * pairs become events. No state survives between calls, so the caller keeps the earlier snapshot.
 */
#include "serial/register_scan_pass.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>

#include "serial/modbus_frames.h"
#include "serial/register_scan_events.h"
#include "serial/s7_frames.h"

namespace brimvale {
namespace {

constexpr std::uint16_t kS7ReadReplyOverhead = 18;

// Reads 4 bytes for a float and 2 otherwise without a length check, so the caller must have that
// many. The cast through int16_t restores the sign: FF FE is 65534 as an int and comes out as -2.
double big_endian_value(const std::uint8_t* bytes, bool as_float) {
  if (as_float) {
    const std::uint32_t bits = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                               (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    return static_cast<double>(std::bit_cast<float>(bits));
  }
  return static_cast<double>(static_cast<std::int16_t>((bytes[0] << 8) | bytes[1]));
}

std::uint64_t unix_millis_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

bool is_binary_level(double v) { return v == 1 || v == 255 || v == 65535; }

}  // namespace

std::uint8_t s7_area_code(const std::optional<std::string>& area) {
  if (!area || area->size() != 1) return kS7AreaDataBlocks;
  switch ((*area)[0]) {
    case 'i': return kS7AreaInputs;
    case 'q': return kS7AreaOutputs;
    case 'm': return kS7AreaFlags;
    default: return kS7AreaDataBlocks;
  }
}

std::string s7_area_label(std::uint8_t area_code, std::uint16_t db_number) {
  switch (area_code) {
    case kS7AreaInputs: return "i";
    case kS7AreaOutputs: return "q";
    case kS7AreaFlags: return "m";
    default: return "db" + std::to_string(db_number);
  }
}

std::string modbus_area_label(std::uint8_t function_code) {
  return function_code == 3 ? "holding" : "input";
}

std::uint16_t s7_chunk_size(std::uint16_t pdu_size) {
  // A PDU of 240 leaves 222 bytes. Below 18 the subtraction would wrap to a large number, hence
  // the fallback to 1.
  return pdu_size > kS7ReadReplyOverhead ? pdu_size - kS7ReadReplyOverhead : 1;
}

std::uint32_t s7_readable_length(const S7AreaRead& read, std::uint16_t start, std::uint16_t end,
                                 std::uint16_t chunk) {
  const std::uint32_t first = start;
  std::uint32_t best = first + 2;  // exclusive end known to be readable
  std::uint32_t low = best;
  std::uint32_t high = end;
  // Success moves best and low past mid, failure lowers high. With start 0, end 100 and bytes 0 to
  // 49 readable, mid 51 fails, 26 succeeds, and the search closes in on an exclusive end of 50. If
  // end is below start + 2, the loop is skipped and the result is 2.
  while (low <= high) {
    const std::uint32_t mid = low + (high - low) / 2;
    const std::uint32_t length = mid + 1 - first;
    const std::uint32_t count = std::min<std::uint32_t>(length, chunk);
    // The probe ends at mid and cannot begin before first, as count is at most length: with start
    // 10 and chunk 222, mid 500 reads bytes 279 to 500.
    const std::uint32_t from = mid + 1 - count;
    if (read(static_cast<std::uint16_t>(from), static_cast<std::uint16_t>(count)).ok()) {
      best = low = mid + 1;
    } else {
      if (mid == 0) break;
      high = mid - 1;
    }
  }
  return best - first;
}

ScanSnapshot scan_s7_area(const S7AreaRead& read, std::uint16_t chunk, std::uint8_t area_code,
                          std::uint16_t db_number, std::uint16_t start, std::uint16_t end,
                          std::string_view data_type, std::uint32_t readable_length) {
  ScanSnapshot snapshot;
  // A length of 0 must leave here: for start 0 the sum start + 0 - 1 below would wrap and open the
  // range up to end.
  if (readable_length == 0) return snapshot;
  const std::string label = s7_area_label(area_code, db_number);
  const bool as_float = data_type == "float";
  const std::uint32_t value_size = as_float ? 4 : 2;
  const std::uint32_t last = std::min<std::uint32_t>(end, std::min<std::uint32_t>(start + readable_length - 1, 65535));
  const std::uint32_t chunk_size = std::max<std::uint16_t>(chunk, 1);

  for (std::uint32_t offset = start; offset <= last;) {
    const std::uint32_t count = std::min(last + 1 - offset, chunk_size);
    auto bytes = read(static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(count));
    if (bytes) {
      // Never decode past what was asked for, whatever the controller sent.
      const std::uint32_t usable = std::min<std::uint32_t>(bytes->size(), count);
      for (std::uint32_t pos = 0; pos + value_size <= usable; pos += value_size) {
        snapshot.values[{label, static_cast<std::uint16_t>(offset + pos)}] =
            big_endian_value(bytes->data() + pos, as_float);
        ++snapshot.scanned;
      }
    } else {
      std::fprintf(stderr, "[scanner] S7 read_area error at offset %u: %s\n", offset,
                   bytes.error().display().c_str());
      ++snapshot.errors;
    }
    // Advances by the size requested, also after a failure or a short reply, so the loop ends and
    // the gap stays in the snapshot without a retry.
    offset += count;
  }
  return snapshot;
}

ScanSnapshot scan_modbus_registers(const ModbusRegistersRead& read, std::uint8_t function_code,
                                   std::uint16_t start, std::uint16_t end) {
  ScanSnapshot snapshot;
  const std::string label = modbus_area_label(function_code);
  for (std::uint32_t address = start; address <= end;) {
    const std::uint32_t count = std::min<std::uint32_t>(end + 1 - address, kModbusMaxReadRegisters);
    auto registers = read(static_cast<std::uint16_t>(address), static_cast<std::uint16_t>(count));
    if (registers) {
      const std::uint32_t usable = std::min<std::uint32_t>(registers->size(), count);
      for (std::uint32_t k = 0; k < usable; ++k) {
        snapshot.values[{label, static_cast<std::uint16_t>(address + k)}] = (*registers)[k];
        ++snapshot.scanned;
      }
    } else {
      ++snapshot.errors;
    }
    address += count;
  }
  return snapshot;
}

std::optional<std::string_view> classify_change(double old_value, double new_value) {
  const double d = std::fabs(new_value - old_value);
  // Written as a negated greater-than so that a NaN difference leaves here; d <= epsilon would be
  // false for NaN and let it fall through to "significant".
  if (!(d > std::numeric_limits<double>::epsilon())) return std::nullopt;
  // The tests against 0 come before the size tests, so 0 to 255 is binary despite its distance.
  // From 10, a move to 11 is binary, to 11.5 gradual and to 12 significant.
  if (old_value == 0 && is_binary_level(new_value)) return "binary";
  if (new_value == 0 && is_binary_level(old_value)) return "binary";
  if (d == 1) return "binary";
  if (d < 2) return "gradual";
  return "significant";
}

void diff_snapshot(const AppHandle& app, const ScanSnapshot& previous, const ScanSnapshot& next,
                   std::optional<std::uint16_t> db_number) {
  std::size_t changes = 0;
  for (const auto& [key, new_value] : next.values) {
    auto old = previous.values.find(key);
    // A key absent from the earlier pass, such as one in a chunk that failed then, has no old
    // value to compare with.
    if (old == previous.values.end()) continue;
    auto type = classify_change(old->second, new_value);
    if (!type) continue;
    ++changes;
    ScanChange change{key.address, key.area, db_number, old->second, new_value, std::string(*type),
                      unix_millis_now()};
    app.emit(kScanChangeEvent, serialize_scan_change(change));
  }
  if (changes > 0) std::fprintf(stderr, "[scanner] diff: %zu changes detected\n", changes);
}

}  // namespace brimvale
