#pragma once
// What a live reader does between the decoded sensor values of a successful
// poll and the emitted point: channel mapping, plausibility checks, the spike
// filter and the rates of rise. Pure functions over a small per-reader state;
// the caller supplies the time stamp, so tests drive it with any clock.
//
// Step order for one successful poll (process_signal):
//   1. plausibility on the mapped bt/et (may end the reader: no point);
//   2. spike filter on bt and et, independently;
//   3. rates of rise against the last emitted point;
//   4. the state takes the emitted point's time and filtered temperatures.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

namespace brimvale {

using SensorValues = std::map<std::string, double>;

// Which airflow key the reader looks up first.
enum class AirflowKeyOrder { DamperPerFirst /* S7 */, AirflowFirst /* Modbus */ };

struct ChannelValues {
  double bt = 0;
  double et = 0;
  std::optional<double> power;
  std::optional<double> airflow;
  std::optional<double> drumSpeed;
  std::optional<double> pressure;
};

// Looks each channel up by its first key in every map (in the order given),
// then by its second key: bt "bean"/"bt", et "air"/"et", power
// "burner"/"power", drumSpeed "drum"/"drumSpeed", pressure "damper"/"pressure",
// airflow "damper_per"/"airflow" or the reverse.
ChannelValues map_channels(std::span<const SensorValues* const> maps, AirflowKeyOrder airflow_order);

// One temperature channel's spike filter. A reading more than 30 % away from
// a held level above 50 is treated as a spike and the held level is kept;
// the same jump seen again on the next reading is a real new level (a charge,
// a unit change) and is accepted.
struct SpikeFilter {
  double previous = 0;                 // last emitted value, after filtering
  std::optional<double> rejected;      // the reading held back on the last poll

  // The value to emit for this reading; updates nothing (see commit()).
  double filter(double reading) const;
  // Records that `reading` was filtered to `emitted` and the point went out.
  void commit(double reading, double emitted);
};

struct ReaderSignalState {
  double previous_time_s = 0;
  SpikeFilter bt;
  SpikeFilter et;
  bool valid_readings = false;        // a temperature above 50 has been seen
  std::uint32_t plausibility_count = 0;
};

enum class SignalVerdict {
  Emit,      // send the point
  DataLost,  // status "error": "{} data lost: BT/ET dropped to 0 after valid readings"
  Garbage,   // status "disconnected": "{} garbage data detected — triggering reconnect"
};

struct SignalOutcome {
  SignalVerdict verdict = SignalVerdict::Emit;
  ChannelValues channels;  // bt and et after the spike filter
  double ror = 0;
  double air_ror = 0;
};

// Runs steps 1 to 4 for a poll whose time stamp is t_s. On DataLost or
// Garbage the reader ends and no point is sent; the temperatures and rates
// are then meaningless.
SignalOutcome process_signal(ReaderSignalState& state, ChannelValues channels, double t_s);

// Degrees per minute between two readings dt_s seconds apart: 0 when dt_s is
// 0.5 s or less or the previous reading is 0 or below, else limited to
// -100..100.
double rate_of_rise(double value, double previous, double dt_s);

}  // namespace brimvale
