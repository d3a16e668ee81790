#pragma once
// The loop both live readers share. Per turn:
//   1. stop set? -> end (tested before every poll)
//   2. t = seconds since the reader started (before the controller is read)
//   3. poll; a failure counts: the 3rd in a row sends "error" "{label}
//      communication lost: {display}", the 10th "disconnected" "{label} reader
//      stopped after sustained failures" and ends the reader
//   4. on success after 3+ failures: "connected" "{label} communication
//      recovered"; then signal processing (may end the reader with its
//      status) and "roasting:data"; the failure count drops to 0
//   5. pause: poll interval from now, in 100 ms slices, cut short by stop
// The clock is injected so tests run the loop on virtual time.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "serial/live_events.h"
#include "serial/signal_processing.h"

namespace brimvale {

class LiveClock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~LiveClock() = default;
  virtual TimePoint now() = 0;
  virtual void sleep_until(TimePoint when) = 0;
};

// The monotonic clock and real sleeps.
LiveClock& system_live_clock();

struct LiveReaderSettings {
  std::string label;  // "S7" or "Modbus": first word of every status message
  std::uint64_t poll_interval_ms = 1000;
  AirflowKeyOrder airflow_order = AirflowKeyOrder::DamperPerFirst;
};

// One poll's raw blocks; channels are looked up in their `parsed` maps in
// list order. An absent list (a Modbus reader without a map) is left out of
// the point.
using LivePoll = std::optional<std::vector<ReadDbResult>>;
using LivePollFn = std::function<Result<LivePoll>()>;

void run_live_reader(const LiveReaderSettings& settings, const LivePollFn& poll, const std::atomic<bool>& stop,
                     const AppHandle& app, LiveClock& clock);

}  // namespace brimvale
