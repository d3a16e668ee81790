#pragma once
// The argument records of the 30 commands, as decoded from the page's JSON.
// Fields are in declaration order, which is also the array form's order.
// Decoding applies no defaults: an optional field left out is nullopt and the
// command body decides what that means.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimvale {

// ---- device and replay records ----

struct ConnectRequest {
  std::string portName;  // accepted, not used
  std::uint32_t baudRate = 0;  // accepted, not used
  std::string protocol;
  std::optional<std::string> ipAddress;
  std::optional<std::string> connectionType;  // accepted, not used
  std::optional<std::string> registerMap;  // JSON text of a RegisterMap
  std::optional<std::uint16_t> port;
  std::optional<std::uint64_t> pollIntervalMs;
};

struct ProbeRequest {
  std::string ip;
  std::string protocol;
  std::optional<std::uint16_t> port;
};

struct ReadDbRequest {
  std::uint16_t dbNumber = 0;
  std::uint16_t start = 0;
};

struct WriteDbRequest {
  std::uint16_t dbNumber = 0;
  std::uint16_t start = 0;
  std::int16_t value = 0;
};

struct WriteDbRealRequest {
  std::uint16_t dbNumber = 0;
  std::uint16_t start = 0;
  float value = 0;
};

struct WriteDbBoolRequest {
  std::uint16_t dbNumber = 0;
  std::uint16_t byteOffset = 0;
  std::uint8_t bitOffset = 0;
  bool value = false;
};

struct WriteCoilRequest {
  std::uint16_t address = 0;
  bool value = false;
  std::optional<std::uint8_t> unitId;
};

struct WriteRegisterRequest {
  std::uint16_t address = 0;
  std::int16_t value = 0;
  std::optional<std::uint8_t> unitId;
};

struct ScanRequest {
  std::string protocol;  // not read: the scan follows the connection's protocol
  std::optional<std::uint8_t> unitId;
  std::optional<std::uint8_t> functionCode;
  std::optional<std::string> area;
  std::optional<std::uint16_t> dbNumber;
  std::optional<std::string> dataType;
  std::uint16_t startAddress = 0;
  std::uint16_t endAddress = 0;
  std::optional<std::uint64_t> scanIntervalMs;
};

struct ReplayStartRequest {
  std::string path;
  double speed = 1.0;
};

// ---- database and session records ----

struct QueryRequest {
  std::string sql;
  std::vector<nlohmann::json> params;
};

// Same fields as QueryRequest, its own type: its decoding texts name it.
struct ExecuteRequest {
  std::string sql;
  std::vector<nlohmann::json> params;
};

struct StartSessionRequest {
  std::string beanId;
  std::optional<std::string> profileId;
  std::optional<std::string> productId;
  std::string roasterId;
  double chargeTemp = 0;
  double chargeWeight = 0;
  std::optional<std::string> notes;
  std::optional<std::string> name;
  std::optional<std::string> operator_;  // key "operator"
  std::optional<std::string> productName;
};

struct StopSessionRequest {
  std::string sessionId;
  std::optional<std::string> name;
  std::optional<double> dropTemp;
  std::optional<double> dropWeight;
  std::optional<std::string> roastLevel;
  std::optional<std::string> notes;
  std::optional<std::uint8_t> rating;
  std::optional<double> roastingTime;
  std::optional<double> developmentTime;
  std::optional<double> developmentRatio;
  std::optional<double> weightLoss;
  std::optional<double> weightLossAmount;
  std::optional<double> dryEndTime;
  std::optional<double> dryEndTemp;
  std::optional<double> firstCrackTime;
  std::optional<double> firstCrackTemp;
  std::optional<double> secondCrackTime;
  std::optional<double> ambientTemp;
  std::optional<double> ambientHumidity;
  std::optional<double> chargeTemp;
};

struct MarkEventRequest {
  std::string sessionId;
  std::string event;
  double timestamp = 0;
  std::optional<double> temperature;
  std::optional<double> bt;
  std::optional<double> et;
  std::optional<bool> auto_;  // key "auto"
};

// ---- file and recommendation records ----

struct ImportArtisanRequest {
  std::string path;
};

struct ExportAlogRequest {
  std::string payload;  // JSON text of the roast log
  std::string path;
};

struct ExportCsvRequest {
  std::string sessionId;  // required, not used
  std::string path;
};

struct BeanInput {
  std::string origin;
  std::string process;
  std::optional<std::string> variety;
  std::optional<double> moisture;
  std::optional<double> density;
};

struct RoasterInput {
  std::string manufacturer;
  std::string model;
  double capacity = 0;
  std::string heatSource;
};

struct AiRecommendRequest {
  BeanInput bean;
  RoasterInput roaster;
  std::string targetLevel;
  double chargeWeight = 0;
};

}  // namespace brimvale
