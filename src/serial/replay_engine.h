#pragma once
// The replay engine: plays the curve points of a recorded roast back as
// "roasting:data" events on a thread of its own, paced by the points' own
// time stamps divided by the speed factor, with the rate of rise computed as
// the live readers compute it and the latest recorded control values
// attached. It obeys the cells of its ReplayHandle: stop, pause, speed, seek.
//
// Main loop, with i the index of the next point to emit:
//
//   +-> [1] i past the end or stop set? ----------------------> end
//   |   [1a] unless point i is due at once (no wait before it, no
//   |       pause or seek pending), send the events collected
//   |   [2] take a pending seek: i = target (bursting forward)
//   |   [3] while paused: take a seek and leave, else sleep 100 ms
//   |   [4] wait the gap before point i (recorded gap / speed, the
//   |       speed at least 0.1), in slices of <= 100 ms,
//   |       cut short by stop (-> end), pause (-> emit now) or a
//   |       pending seek (-> back to [1] without emitting)
//   |   [5] emit point i; every tenth index also "replay:progress"
//   +-- [6] i = i + 1
//
//   end: send the events collected; then "replay_complete" only when the
//   points ran out; a stopped replay ends silently.
//
// Emitting collects: the events of points due at once (full speed, the
// skipped points of a forward seek) go out together as one burst of up to
// 64, in order, so the page gets them in one write.
//
// Invariants:
//   1. Every point is emitted through replay_tick, so the rate-of-rise state
//      always holds the last emitted point, except right after a backward
//      seek, which sets it to the point before the target (zeros for the
//      first point).
//   2. No wait precedes a point reached by a seek; a forward seek emits the
//      skipped points at once, each once, without progress events.
//   3. Stop and pause are seen within one 100 ms slice while waiting or
//      paused.
//   4. No event is held while the engine sleeps: the collected events are
//      sent before every sleep and at the end.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/result_records.h"
#include "serial/replay_handle.h"

namespace brimvale {

// One recorded control channel: (time in seconds, value), sorted by time with
// equal times in file order. Entries with a time that is not a number sort
// last and never apply.
using ControlSeries = std::vector<std::pair<double, double>>;

// Sleeps the replay thread; tests replace it to drive a virtual clock.
using ReplaySleep = std::function<void(std::chrono::microseconds)>;

struct ReplayContext {
  AppHandle app;
  std::vector<CurvePoint> points;
  // Filled from the control events by exact eventType.
  ControlSeries power;    // "power"   -> power, "burner", "burner_set"
  ControlSeries drum;     // "drum"    -> drumSpeed, "drum"
  ControlSeries fan;      // "fan"     -> airflow, "damper_per"
  ControlSeries damper;   // "damper"  -> pressure, "damper", "damper_set"
  ControlSeries air_set;  // "air_set" -> "air_set"
  std::shared_ptr<ReplayCells> cells;
  double total = 0;  // time stamp of the last point
  ReplaySleep sleep;
};

// Builds the context: series from the control events (other types dropped),
// stable-sorted by time; total from the last point; fresh cells with the
// speed set; sleeping on the real clock.
ReplayContext make_replay_context(AppHandle app, std::vector<CurvePoint> points,
                                  const std::vector<ControlEvent>& control_events, double speed);

// The thread body. Reports only through events.
void run_replay(ReplayContext& context);

// Starts run_replay on a new thread and returns its handle. Fails only when
// the operating system refuses the thread.
Result<ReplayHandle> spawn_replay_thread(AppHandle app, std::vector<CurvePoint> points,
                                         const std::vector<ControlEvent>& control_events, double speed);

}  // namespace brimvale
