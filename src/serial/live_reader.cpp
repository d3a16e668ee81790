#include "serial/live_reader.h"

#include <sys/prctl.h>
#include <time.h>

#include <cerrno>

namespace brimvale {
namespace {

constexpr std::uint32_t kLostAfter = 3;
constexpr std::uint32_t kStopAfter = 10;
constexpr auto kSlice = std::chrono::milliseconds(100);

// steady_clock reads CLOCK_MONOTONIC, so its time points are absolute instants
// of that clock. Sleeping to the instant itself (rather than for the time left)
// means a preemption between reading the clock and going to sleep cannot
// lengthen the pause, and an interrupted sleep resumes toward the same instant.
class SystemLiveClock final : public LiveClock {
 public:
  TimePoint now() override { return std::chrono::steady_clock::now(); }
  void sleep_until(TimePoint when) override {
    // The default 50 us timer slack would let every pause end up to that much late.
    static thread_local const bool fine_slack = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    (void)fine_slack;
    const auto since_start = when.time_since_epoch();
    const auto whole_s = std::chrono::duration_cast<std::chrono::seconds>(since_start);
    timespec at{};
    at.tv_sec = static_cast<time_t>(whole_s.count());
    at.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_start - whole_s).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
};

void pause(const LiveReaderSettings& settings, const std::atomic<bool>& stop, LiveClock& clock) {
  const auto begin = clock.now();
  const auto deadline = begin + std::chrono::milliseconds(settings.poll_interval_ms);
  // Slices are anchored at the start of the pause, so oversleeping one slice
  // does not push the next poll later.
  auto slice_end = begin;
  while (clock.now() < deadline && !stop.load()) {
    slice_end += kSlice;
    clock.sleep_until(slice_end);
  }
}

}  // namespace

LiveClock& system_live_clock() {
  static SystemLiveClock clock;
  return clock;
}

void run_live_reader(const LiveReaderSettings& settings, const LivePollFn& poll, const std::atomic<bool>& stop,
                     const AppHandle& app, LiveClock& clock) {
  const auto start = clock.now();
  std::uint32_t failures = 0;
  ReaderSignalState signal;
  const std::string& label = settings.label;

  while (!stop.load()) {
    const double t_s = std::chrono::duration<double>(clock.now() - start).count();
    Result<LivePoll> polled = poll();
    if (!polled.ok()) {
      ++failures;
      if (failures == kLostAfter) {
        emit_roasting_status(app, "error", label + " communication lost: " + polled.error().display());
      }
      if (failures >= kStopAfter) {
        emit_roasting_status(app, "disconnected", label + " reader stopped after sustained failures");
        return;
      }
    } else {
      if (failures >= kLostAfter) emit_roasting_status(app, "connected", label + " communication recovered");
      LivePoll& blocks = polled.value();
      std::vector<const SensorValues*> maps;
      if (blocks) {
        for (const auto& block : *blocks) maps.push_back(&block.parsed);
      }
      const SignalOutcome outcome = process_signal(signal, map_channels(maps, settings.airflow_order), t_s);
      if (outcome.verdict == SignalVerdict::DataLost) {
        emit_roasting_status(app, "error", label + " data lost: BT/ET dropped to 0 after valid readings");
        return;
      }
      if (outcome.verdict == SignalVerdict::Garbage) {
        emit_roasting_status(app, "disconnected", label + " garbage data detected — triggering reconnect");
        return;
      }
      RoastingDataPoint point;
      point.sessionId = "live";
      point.timestamp = t_s;
      point.bt = outcome.channels.bt;
      point.et = outcome.channels.et;
      point.ror = outcome.ror;
      point.airRor = outcome.air_ror;
      point.power = outcome.channels.power;
      point.airflow = outcome.channels.airflow;
      point.drumSpeed = outcome.channels.drumSpeed;
      point.pressure = outcome.channels.pressure;
      point.dbBlocks = std::move(blocks);
      emit_roasting_data(app, point);
      failures = 0;
    }
    pause(settings, stop, clock);
  }
}

}  // namespace brimvale
