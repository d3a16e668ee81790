#pragma once
// Session ids and the time texts the session commands write, both pure
// functions of one clock reading.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace brimvale {

// A clock reading as whole seconds since 1970-01-01T00:00:00Z plus the
// nanoseconds of the second begun.
struct EpochReading {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;  // 0 to 999,999,999
};

// Empty for a reading before the epoch.
std::optional<EpochReading> epoch_reading(std::chrono::system_clock::time_point t);

// UUID-shaped, lower-case hex, not random:
//   seconds - millis(4) - "4" + nanos low 12 bits(3)
//   - (nanos bits 12..25) | 0x8000 (4) - total nanos mod 2^32 (12)
// 2025-03-14 09:26:53.5897932 gives 67d3f65d-024d-47b0-b278-0000067ee9b0.
std::string session_id(const EpochReading& r);

// UTC to the whole second: "2025-03-14T09:26:53Z".
std::string session_time_text(const EpochReading& r);

}  // namespace brimvale
