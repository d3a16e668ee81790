/*
 * Turns a poll's decoded sensor values into smoothed temperatures and rates of rise, or into a
 * verdict that ends the reader. map_channels picks the values out of the maps, and process_signal
 * then judges, filters and differentiates them against the ReaderSignalState of that reader. The
 * filter's two halves must run in order: filter() decides, the rates are taken, and only then does
 * commit() overwrite the previous values.
 */
#include "serial/signal_processing.h"

#include <algorithm>
#include <cmath>

namespace brimvale {
namespace {

constexpr double kValidTemperature = 50;
constexpr double kSpikeRatio = 0.3;
constexpr double kAuxHigh = 10000;
constexpr double kAuxLow = -1000;

std::optional<double> find_key(std::span<const SensorValues* const> maps, const char* key) {
  for (const SensorValues* map : maps) {
    auto it = map->find(key);
    if (it != map->end()) return it->second;
  }
  return std::nullopt;
}

std::optional<double> lookup(std::span<const SensorValues* const> maps, const char* first, const char* second) {
  if (auto value = find_key(maps, first)) return value;
  return find_key(maps, second);
}

// An absent channel is not out of range, and neither is NaN, since both comparisons fail for it.
bool out_of_range(const std::optional<double>& v) { return v && (*v > kAuxHigh || *v < kAuxLow); }

// The jump is measured relative to the level: from 200, readings from 140 to 260 pass. Zero and
// negative readings never count as jumps, so a drop to 0 reaches the output unfiltered.
bool jumps_away_from(double reading, double level) {
  return level > kValidTemperature && reading > 0 && std::abs(reading - level) / level > kSpikeRatio;
}

}  // namespace

ChannelValues map_channels(std::span<const SensorValues* const> maps, AirflowKeyOrder airflow_order) {
  ChannelValues c;
  c.bt = lookup(maps, "bean", "bt").value_or(0.0);
  c.et = lookup(maps, "air", "et").value_or(0.0);
  c.power = lookup(maps, "burner", "power");
  c.drumSpeed = lookup(maps, "drum", "drumSpeed");
  c.airflow = airflow_order == AirflowKeyOrder::DamperPerFirst ? lookup(maps, "damper_per", "airflow")
                                                               : lookup(maps, "airflow", "damper_per");
  c.pressure = lookup(maps, "damper", "pressure");
  return c;
}

// With a level of 200, a reading of 300 is off by 0.5 and 200 is emitted. If 310 follows, it lies
// within 0.04 of the rejected 300 and is emitted as it is.
double SpikeFilter::filter(double reading) const {
  if (!jumps_away_from(reading, previous)) return reading;
  // The second reading in a row at the new level confirms it.
  if (rejected && std::abs(reading - *rejected) / *rejected <= kSpikeRatio) return reading;
  return previous;
}

void SpikeFilter::commit(double reading, double emitted) {
  // NaN differs from itself, so without the second test an emitted NaN would be stored as a
  // rejected reading.
  const bool held_back = emitted != reading && !std::isnan(reading);
  rejected = held_back ? std::optional<double>(reading) : std::nullopt;
  previous = emitted;
}

double rate_of_rise(double value, double previous, double dt_s) {
  // Written as a negation so that a NaN interval also gives 0. Otherwise 200 to 201 in 2 s gives
  // 30 per minute.
  if (!(dt_s > 0.5) || previous <= 0) return 0;
  const double per_minute = (value - previous) / dt_s * 60;
  if (std::isnan(per_minute)) return per_minute;
  return std::clamp(per_minute, -100.0, 100.0);
}

SignalOutcome process_signal(ReaderSignalState& state, ChannelValues channels, double t_s) {
  SignalOutcome out;
  const double bt = channels.bt;
  const double et = channels.et;
  const bool both_zero = bt == 0 && et == 0;

  if (bt > kValidTemperature || et > kValidTemperature) {
    state.plausibility_count = 0;
    state.valid_readings = true;
  } else if (state.valid_readings && both_zero) {
    // The first two all-zero polls still go out as points; the third in the count ends the reader.
    if (++state.plausibility_count >= 3) {
      out.verdict = SignalVerdict::DataLost;
      return out;
    }
  }
  if (both_zero && (out_of_range(channels.power) || out_of_range(channels.drumSpeed) ||
                    out_of_range(channels.pressure) || out_of_range(channels.airflow))) {
    if (++state.plausibility_count > 2) {
      out.verdict = SignalVerdict::Garbage;
      return out;
    }
  }

  channels.bt = state.bt.filter(bt);
  channels.et = state.et.filter(et);

  // Both rates need the previous point's time and temperatures, so they are computed before the
  // state is updated below; after commit() each difference would be 0.
  const double dt_s = t_s - state.previous_time_s;
  out.ror = rate_of_rise(channels.bt, state.bt.previous, dt_s);
  out.air_ror = rate_of_rise(channels.et, state.et.previous, dt_s);

  state.previous_time_s = t_s;
  state.bt.commit(bt, channels.bt);
  state.et.commit(et, channels.et);
  out.channels = channels;
  return out;
}

}  // namespace brimvale
