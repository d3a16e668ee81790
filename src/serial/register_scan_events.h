#pragma once
// The three events of a register scan and their payloads (keys in the order
// declared here):
//   "register-scan:status"    ScanStatus   at the start and the end of a scan
//   "register-scan:snapshot"  ScanProgress after every pass
//   "register-scan:change"    ScanChange   for each value that moved in a pass

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimvale {

inline constexpr std::string_view kScanStatusEvent = "register-scan:status";
inline constexpr std::string_view kScanSnapshotEvent = "register-scan:snapshot";
inline constexpr std::string_view kScanChangeEvent = "register-scan:change";

struct ScanStatus {
  std::string status;  // "scanning", "stopped" or "error"
  std::optional<std::string> message;
};

struct ScanProgress {
  std::uint32_t total = 0;  // size of the scanned range
  std::uint32_t scanned = 0;
  std::uint32_t errors = 0;
};

struct ScanChange {
  std::uint16_t address = 0;
  std::string area;  // "holding", "input", "i", "q", "m", "db<n>"
  std::optional<std::uint16_t> dbNumber;  // S7 only
  double oldValue = 0;  // non-finite values are written as null
  double newValue = 0;
  std::string changeType;  // "binary", "gradual" or "significant"
  std::uint64_t timestamp = 0;  // Unix milliseconds
};

std::string serialize_scan_status(const ScanStatus& s);
std::string serialize_scan_progress(const ScanProgress& p);
std::string serialize_scan_change(const ScanChange& c);

}  // namespace brimvale
