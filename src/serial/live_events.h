#pragma once
// The two live events and their payloads: "roasting:data" carries one
// RoastingDataPoint per successful poll (or replayed point), "roasting:status"
// a {message, status} object when the link degrades, recovers or ends.
// Emission results are ignored by every emitter: a lost event is not retried.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.h"

namespace brimvale {

class JsonWriter;

inline constexpr std::string_view kRoastingDataEvent = "roasting:data";
inline constexpr std::string_view kRoastingStatusEvent = "roasting:status";

// One raw block behind a data point.
struct ReadDbResult {
  std::uint16_t dbNumber = 0;   // 0 in the Modbus block
  std::string rawHex;           // "00 0A FF"; always empty in the Modbus block
  std::uint64_t byteCount = 0;
  std::map<std::string, double> parsed;  // sensor key -> decoded value
};

struct RoastingDataPoint {
  std::string sessionId;  // "live" or "replay"
  double timestamp = 0;   // seconds
  double bt = 0;
  double et = 0;
  double ror = 0;
  std::optional<double> airRor;
  std::optional<double> power;
  std::optional<double> airflow;
  std::optional<double> drumSpeed;
  std::optional<double> pressure;
  // Left out of the JSON when absent; an empty list is written as [].
  std::optional<std::vector<ReadDbResult>> dbBlocks;
};

// Keys in declaration order; non-finite numbers and absent values as null.
std::string serialize_roasting_data(const RoastingDataPoint& point);
void serialize_read_db_result(JsonWriter& w, const ReadDbResult& block);

// {"message":...,"status":...}: a generic object, so its keys are sorted.
std::string roasting_status_payload(std::string_view status, std::string_view message);

void emit_roasting_data(const AppHandle& app, const RoastingDataPoint& point);
void emit_roasting_status(const AppHandle& app, std::string_view status, std::string_view message);

// "00 0A FF": each byte as two upper-case hex digits, single spaces between.
std::string raw_hex_text(const std::vector<std::uint8_t>& bytes);

}  // namespace brimvale
