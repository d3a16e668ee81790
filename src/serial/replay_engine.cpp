#include "serial/replay_engine.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "ipc/json_writer.h"
#include "serial/live_events.h"
#include "serial/signal_processing.h"

namespace brimvale {
namespace {

using std::chrono::microseconds;

constexpr microseconds kSlice{100'000};
// At most this many events go out in one burst: a whole-roast replay at full
// speed still reaches the page in steps, and a burst stays one gathered write.
constexpr std::size_t kBurstEvents = 64;

// Orders by time with NaN after every number, so sorting never meets an
// inconsistent comparison.
bool time_before(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

void sort_series(ControlSeries& series) {
  std::stable_sort(series.begin(), series.end(),
                   [](const auto& a, const auto& b) { return time_before(a.first, b.first); });
}

// The value of the latest entry whose time is at most t (the last one in file
// order among equal times), or none.
std::optional<double> value_at(const ControlSeries& series, double t) {
  if (std::isnan(t)) return std::nullopt;
  auto after = std::upper_bound(series.begin(), series.end(), t,
                                [](double time, const auto& entry) { return time_before(time, entry.first); });
  if (after == series.begin()) return std::nullopt;
  return std::prev(after)->second;
}

// The live readers' rule without their spike filter: the recording is
// replayed as it was stored.
struct RateOfRiseState {
  double previous_bt = 0;
  double previous_et = 0;
  double previous_time = 0;
};

std::optional<std::uint64_t> take_seek(ReplayCells& cells) {
  std::uint64_t target = cells.seek_x100.exchange(ReplayCells::kNoSeek);
  if (target == ReplayCells::kNoSeek) return std::nullopt;
  return target;
}

bool seek_pending(const ReplayCells& cells) {
  return cells.seek_x100.load() != ReplayCells::kNoSeek;
}

class ReplayRun {
 public:
  explicit ReplayRun(ReplayContext& context) : c_(context), cells_(*context.cells) {}

  void run();

 private:
  void tick(std::size_t i);
  void emit_progress(std::size_t i);
  std::size_t seek_to(std::uint64_t target_x100);
  // The wait before point i at the current speed, in whole microseconds.
  std::uint64_t gap_us(std::size_t i) const;
  // Point i_ follows the last one without any wait and no pause or seek is
  // pending: its events may join the burst.
  bool next_due_at_once() const;
  // Sleeps the gap before point i_, cut short by stop, pause or a seek.
  void wait_gap();
  // Every sleep sends the burst first: no event is held while the engine waits.
  void sleep(microseconds d);
  // Events join the burst, which goes out whole when it is full or flushed.
  void post(std::string_view event, std::string payload_json);
  void flush();

  ReplayContext& c_;
  ReplayCells& cells_;
  RateOfRiseState ror_;
  std::size_t i_ = 0;
  std::vector<PendingEvent> burst_;
};

void ReplayRun::run() {
  const std::size_t count = c_.points.size();
  while (i_ < count && !cells_.stop.load()) {
    if (!next_due_at_once()) flush();
    bool sought = false;
    if (auto target = take_seek(cells_)) {
      i_ = seek_to(*target);
      sought = true;
    }
    // A seek taken above still holds here while paused: a pause and a seek that
    // cut the same gap must not play the target until the resume.
    while (cells_.paused.load() && !cells_.stop.load()) {
      if (auto target = take_seek(cells_)) {
        i_ = seek_to(*target);
        sought = true;
        break;  // the target goes out at once; the next pass holds again
      }
      sleep(kSlice);
    }
    if (cells_.stop.load()) break;
    if (!sought && i_ > 0) {
      wait_gap();
      if (cells_.stop.load()) break;
      if (seek_pending(cells_)) continue;
    }
    tick(i_);
    if (i_ % 10 == 0) emit_progress(i_);
    ++i_;
  }
  flush();
  if (!cells_.stop.load()) {
    emit_roasting_status(c_.app, "replay_complete", "Replay finished");
  }
}

std::uint64_t ReplayRun::gap_us(std::size_t i) const {
  const double dt_s = c_.points[i].timestamp - c_.points[i - 1].timestamp;
  if (!(dt_s > 0)) return 0;
  const double speed = static_cast<double>(cells_.speed_x100.load()) / 100.0;
  // Kept in microseconds: whole milliseconds would cut 0.8 ms from every
  // 7.8 ms gap at 128x and play the roast some 10 % too fast.
  return to_replay_cell(dt_s * 1e6 / std::max(speed, 0.1));
}

bool ReplayRun::next_due_at_once() const {
  return i_ > 0 && !cells_.paused.load() && !seek_pending(cells_) && gap_us(i_) == 0;
}

void ReplayRun::wait_gap() {
  std::uint64_t left_us = gap_us(i_);
  while (left_us > 0 && !cells_.stop.load() && !cells_.paused.load() && !seek_pending(cells_)) {
    const std::uint64_t slice_us = std::min<std::uint64_t>(kSlice.count(), left_us);
    sleep(microseconds(slice_us));
    left_us -= slice_us;
  }
}

void ReplayRun::sleep(microseconds d) {
  flush();
  c_.sleep(d);
}

void ReplayRun::post(std::string_view event, std::string payload_json) {
  burst_.push_back({std::string(event), std::move(payload_json)});
  if (burst_.size() >= kBurstEvents) flush();
}

void ReplayRun::flush() {
  c_.app.emit_burst(burst_);
  burst_.clear();
}

std::size_t ReplayRun::seek_to(std::uint64_t target_x100) {
  const double target_s = static_cast<double>(target_x100) / 100.0;
  const auto& points = c_.points;
  std::size_t target = points.size() - 1;
  for (std::size_t k = 0; k < points.size(); ++k) {
    if (points[k].timestamp >= target_s) {
      target = k;
      break;
    }
  }
  if (target > i_) {
    for (std::size_t k = i_; k < target; ++k) tick(k);
  } else if (target == 0) {
    ror_ = {};
  } else {
    const CurvePoint& before = points[target - 1];
    ror_ = {before.bt, before.et, before.timestamp};
  }
  return target;
}

void ReplayRun::tick(std::size_t i) {
  const CurvePoint& p = c_.points[i];
  const double dt_s = p.timestamp - ror_.previous_time;
  const double ror = rate_of_rise(p.bt, ror_.previous_bt, dt_s);
  const double air_ror = rate_of_rise(p.et, ror_.previous_et, dt_s);
  ror_ = {p.bt, p.et, p.timestamp};

  const auto power = value_at(c_.power, p.timestamp);
  const auto drum = value_at(c_.drum, p.timestamp);
  const auto fan = value_at(c_.fan, p.timestamp);
  const auto damper = value_at(c_.damper, p.timestamp);
  const auto air_set = value_at(c_.air_set, p.timestamp);

  std::map<std::string, double> parsed{{"bean", p.bt}, {"air", p.et}};
  if (power) parsed["burner"] = parsed["burner_set"] = *power;
  if (fan) parsed["damper_per"] = *fan;
  if (drum) parsed["drum"] = *drum;
  if (damper) parsed["damper"] = parsed["damper_set"] = *damper;
  if (air_set) parsed["air_set"] = *air_set;
  for (const auto& [name, value] : p.extra_channels) parsed[name] = value;

  RoastingDataPoint point;
  point.sessionId = "replay";
  point.timestamp = p.timestamp;
  point.bt = p.bt;
  point.et = p.et;
  point.ror = ror;
  point.airRor = air_ror;
  point.power = power;
  point.airflow = fan;
  point.drumSpeed = drum;
  point.pressure = damper;
  point.dbBlocks = std::vector<ReadDbResult>{{0, "", 0, std::move(parsed)}};
  post(kRoastingDataEvent, serialize_roasting_data(point));
}

void ReplayRun::emit_progress(std::size_t i) {
  JsonWriter w;
  w.begin_object();
  w.field("current", c_.points[i].timestamp);
  w.field("pointIndex", static_cast<std::uint64_t>(i));
  w.field("total", c_.total);
  w.field("totalPoints", static_cast<std::uint64_t>(c_.points.size()));
  w.end_object();
  post("replay:progress", w.take());
}

}  // namespace

ReplayContext make_replay_context(AppHandle app, std::vector<CurvePoint> points,
                                  const std::vector<ControlEvent>& control_events, double speed) {
  ReplayContext c;
  c.app = std::move(app);
  c.points = std::move(points);
  for (const ControlEvent& e : control_events) {
    const std::pair<double, double> entry{e.timestamp, e.value};
    if (e.eventType == "power") c.power.push_back(entry);
    else if (e.eventType == "drum") c.drum.push_back(entry);
    else if (e.eventType == "fan") c.fan.push_back(entry);
    else if (e.eventType == "damper") c.damper.push_back(entry);
    else if (e.eventType == "air_set") c.air_set.push_back(entry);
  }
  for (ControlSeries* s : {&c.power, &c.drum, &c.fan, &c.damper, &c.air_set}) sort_series(*s);
  c.total = c.points.empty() ? 0.0 : c.points.back().timestamp;
  c.cells = std::make_shared<ReplayCells>();
  c.cells->speed_x100.store(to_replay_cell(speed * 100.0));
  c.sleep = [](microseconds d) { std::this_thread::sleep_for(d); };
  return c;
}

void run_replay(ReplayContext& context) {
  ReplayRun(context).run();
}

Result<ReplayHandle> spawn_replay_thread(AppHandle app, std::vector<CurvePoint> points,
                                         const std::vector<ControlEvent>& control_events, double speed) {
  auto context = std::make_shared<ReplayContext>(
      make_replay_context(std::move(app), std::move(points), control_events, speed));
  std::shared_ptr<ReplayCells> cells = context->cells;
  try {
    std::thread thread([context]() mutable {
      try {
        run_replay(*context);
      } catch (...) {
        // A defect in the replay must not take the process down; the replay
        // simply ends.
      }
      context.reset();  // release the recording on the replay thread
    });
    return ReplayHandle(std::move(cells), std::move(thread));
  } catch (const std::system_error& e) {
    return AppError::serial(std::string("Cannot start the replay thread: ") + e.what());
  }
}

}  // namespace brimvale
