/*
 * Holds plain data that the result writers turn into JSON. There are no methods and no checks: the
 * writers put fields out as they stand and spell the keys by hand, so a new or renamed field
 * reaches the JSON only once its writer is changed too. Optional members express absence; a plain
 * double can do so only by being non-finite.
 */
#pragma once
// The result records of the commands. Each writer gives the record's JSON
// text: every key always present, in declaration order, absent values and
// non-finite numbers as null.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brimvale {

struct DeviceInfo {
  std::string manufacturer;
  std::string model;
  std::string firmware;
};

struct ConnectResult {
  bool success = true;
  DeviceInfo deviceInfo;
};

struct ProbeResult {
  std::string status;  // "ready", "standby" or "unreachable"
  std::string detail;
  bool tcpReachable = false;
  bool protocolOk = false;
  std::uint64_t latencyMs = 0;
};

struct CurvePoint {
  double timestamp = 0;
  double bt = 0;
  double et = 0;
  // Channel name to value. Key order in JSON is not defined.
  std::map<std::string, double> extra_channels;
};

struct ControlEvent {
  double timestamp = 0;
  std::string eventType;  // "damper", "drum", "air_set" or "power"
  double value = 0;
};

// ImportResult holds this in an optional, so unknown phases go out as a single null and not as
// nine zeros.
struct Phases {
  double drying_time = 0;
  double drying_pct = 0;
  double drying_temp_rise = 0;
  double maillard_time = 0;
  double maillard_pct = 0;
  double maillard_temp_rise = 0;
  double development_time = 0;
  double development_pct = 0;
  double development_temp_rise = 0;
};

struct ImportResult {
  bool success = true;
  std::string name;
  std::vector<CurvePoint> curve_points;
  // Written as given, not taken from curve_points.size(), so the code filling the record has to
  // keep the two in step.
  std::uint64_t point_count = 0;
  std::optional<double> first_crack_time;
  std::optional<double> drop_time;
  std::optional<double> turning_point_time;
  std::optional<double> dry_end_time;
  std::optional<double> charge_bt;
  std::optional<double> charge_et;
  std::optional<double> tp_bt;
  std::optional<double> dry_end_bt;
  std::optional<double> fc_bt;
  std::optional<double> drop_bt;
  std::optional<Phases> phases;
  std::vector<ControlEvent> control_events;
  std::optional<double> total_roast_time;
  std::optional<double> weight;
  std::optional<std::string> roaster_name;
  std::optional<double> sampling_interval;
};

struct ExportAlogResult {
  bool success = true;
  std::string path;
  std::uint64_t file_size = 0;
};

struct ExportCsvResult {
  bool success = true;
  std::string path;
  std::uint64_t row_count = 0;
};

struct ReplayLoadResult {
  bool success = true;
  // The points themselves are not part of this record, only their number.
  std::uint64_t pointCount = 0;
  double totalTime = 0;
  std::string name;
  std::vector<ControlEvent> controlEvents;
  std::optional<double> chargeBt;
  std::optional<double> chargeEt;
  std::optional<double> turningPointTime;
  std::optional<double> tpBt;
  std::optional<double> dryEndTime;
  std::optional<double> dryEndBt;
  std::optional<double> firstCrackTime;
  std::optional<double> fcBt;
  std::optional<double> dropTime;
  std::optional<double> dropBt;
};

struct StartSessionResponse {
  std::string sessionId;
  std::string startTime;
};

// Left at its defaults, the record is written as {"loaded":false,"version":null,"path":null}.
struct AiModelStatus {
  bool loaded = false;
  std::optional<std::string> version;
  std::optional<std::string> path;
};

}  // namespace brimvale
