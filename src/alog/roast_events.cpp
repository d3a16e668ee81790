/*
 * Builds an ImportResult from a parsed roast log and its curve points. Event indexes in
 * "timeindex" are resolved to times through "timex", and those times select the nearest curve
 * points, which supply the temperatures. These lookups run on the log's own clock, so they must
 * come before the points and control events are shifted to put CHARGE at zero. Events that are
 * absent or malformed leave their fields unset and do not fail the import.
 */
#include "alog/roast_events.h"

#include <cmath>
#include <cstdint>

#include "alog/control_events.h"
#include "alog/log_values.h"
#include "alog/name_text.h"

namespace brimvale {

// A linear scan, so the points need not be sorted; an empty list gives no index. The strict
// comparison keeps the earlier point on a tie: for times 10 and 12, t = 11 picks index 0.
std::optional<std::size_t> nearest_point_by_time(const std::vector<CurvePoint>& points, double t) {
  std::optional<std::size_t> best;
  double best_distance = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double distance = std::fabs(points[i].timestamp - t);
    if (!best || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

namespace {

// The last component of a '/'-separated path, "." components skipped; none
// when there is no component or it is "..".
std::optional<std::string> file_name(const std::string& path) {
  std::size_t end = path.size();
  while (true) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    std::string component = path.substr(start, end - start);
    // A trailing "." is dropped and the search moves left: "logs/a.alog/." yields "a.alog". A path
    // that is only "." has nothing to its left and falls through to the no-name case.
    if (component == "." && start > 0) {
      end = start;
      continue;
    }
    if (component == ".." || component == ".") return std::nullopt;
    return component;
  }
}

// The name without its last extension; a name whose only dot leads keeps it.
std::string file_stem(const std::string& name) {
  // Only the last extension goes: "a.b.alog" gives "a.b", and ".alog" stays whole.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// Slot -> (smallest valid index) of the events read from `timeindex`.
struct EventSlot {
  std::size_t slot;
  std::int64_t smallest_index;
};
// Index 0 is accepted for CHARGE alone; in the other slots it counts as no event.
constexpr EventSlot kCharge{0, 0};
constexpr EventSlot kDry{1, 1};
constexpr EventSlot kFirstCrack{2, 1};
constexpr EventSlot kDrop{6, 1};

// The event's time from `timex`, when its slot holds an integer index in
// range that points at a number.
std::optional<double> event_time(const nlohmann::json& timeindex, const nlohmann::json& timex, EventSlot event) {
  if (event.slot >= timeindex.size()) return std::nullopt;
  const nlohmann::json& entry = timeindex[event.slot];
  if (!entry.is_number_integer()) return std::nullopt;  // unsigned counts; 12.0 does not
  // The JSON library keeps parsed non-negative integers as unsigned. Reading them as such stops a
  // value beyond the signed range from wrapping before the bounds check.
  if (entry.is_number_unsigned()) {
    const auto index = entry.get<std::uint64_t>();
    if (index < static_cast<std::uint64_t>(event.smallest_index) || index >= timex.size()) return std::nullopt;
    return as_number(timex[index]);
  }
  const auto index = entry.get<std::int64_t>();
  if (index < event.smallest_index || static_cast<std::uint64_t>(index) >= timex.size()) return std::nullopt;
  return as_number(timex[static_cast<std::size_t>(index)]);
}

struct RoastEvents {
  std::optional<double> charge, dry, first_crack, drop;
};

RoastEvents read_events(const nlohmann::json& log) {
  RoastEvents events;
  const nlohmann::json* timeindex = list_member(log, "timeindex");
  const nlohmann::json* timex = list_member(log, "timex");
  if (timeindex == nullptr || timeindex->empty() || timex == nullptr) return events;
  events.charge = event_time(*timeindex, *timex, kCharge);
  events.dry = event_time(*timeindex, *timex, kDry);
  events.first_crack = event_time(*timeindex, *timex, kFirstCrack);
  events.drop = event_time(*timeindex, *timex, kDrop);
  return events;
}

// Absent, non-numeric, zero and negative values all come back as nothing, so a stored 0 is treated
// as not recorded.
std::optional<double> positive_number(const nlohmann::json* v) {
  if (v == nullptr) return std::nullopt;
  const std::optional<double> n = as_number(*v);
  if (n && *n > 0) return n;
  return std::nullopt;
}

}  // namespace

// A string title wins over the file's stem, even when it is empty; the fixed name remains only
// when neither is available. Escapes are decoded in whichever was chosen.
std::string roast_name(const nlohmann::json& log, const std::string& path) {
  std::string name = "Imported Profile";
  if (const auto file = file_name(path)) name = file_stem(*file);
  const nlohmann::json* title = member(log, "title");
  if (title != nullptr && title->is_string()) name = title->get<std::string>();
  return decode_unicode_escapes(name);
}

ImportResult assemble_import_result(const nlohmann::json& log, const std::string& path,
                                    std::vector<CurvePoint> points) {
  ImportResult result;
  result.name = roast_name(log, path);
  const RoastEvents events = read_events(log);

  // The first point with the lowest bean temperature, before CHARGE too.
  std::optional<std::size_t> turning_point;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!turning_point || points[i].bt < points[*turning_point].bt) turning_point = i;
  }

  // Captures the points by reference and expects a time on the log's clock, so it must not be
  // called after the shift below.
  const auto bt_near = [&](double t) -> std::optional<double> {
    const auto i = nearest_point_by_time(points, t);
    return i ? std::optional<double>(points[*i].bt) : std::nullopt;
  };
  if (events.charge) {
    if (const auto i = nearest_point_by_time(points, *events.charge)) {
      result.charge_bt = points[*i].bt;
      result.charge_et = points[*i].et;
    }
  }
  if (events.dry) result.dry_end_bt = bt_near(*events.dry);
  if (events.first_crack) result.fc_bt = bt_near(*events.first_crack);
  if (events.drop) result.drop_bt = bt_near(*events.drop);

  if (events.charge && events.drop) {
    const double total = *events.drop - *events.charge;
    result.total_roast_time = total;
    // With CHARGE 60, dry end 300, first crack 540 and DROP 660, the total is 600 and the phases
    // last 240, 240 and 120, or 40, 40 and 20 percent. A total of zero or less gets no phases,
    // which also avoids dividing by zero, though the total itself is still stored.
    if (events.dry && events.first_crack && total > 0) {
      // The zero is used only when there are no points at all, and then both ends of a rise are
      // zero, so the rise is too.
      const auto bt_or_zero = [&](double t) { return bt_near(t).value_or(0.0); };
      Phases p;
      p.drying_time = *events.dry - *events.charge;
      p.maillard_time = *events.first_crack - *events.dry;
      p.development_time = *events.drop - *events.first_crack;
      p.drying_pct = p.drying_time / total * 100.0;
      p.maillard_pct = p.maillard_time / total * 100.0;
      p.development_pct = p.development_time / total * 100.0;
      p.drying_temp_rise = bt_or_zero(*events.dry) - bt_or_zero(*events.charge);
      p.maillard_temp_rise = bt_or_zero(*events.first_crack) - bt_or_zero(*events.dry);
      p.development_temp_rise = bt_or_zero(*events.drop) - bt_or_zero(*events.first_crack);
      result.phases = p;
    }
  }

  result.control_events = read_control_events(log);

  if (const nlohmann::json* weight = list_member(log, "weight"); weight != nullptr && !weight->empty()) {
    result.weight = positive_number(&(*weight)[0]);
  }
  if (const nlohmann::json* roaster = member(log, "roastertype"); roaster != nullptr && roaster->is_string()) {
    result.roaster_name = decode_unicode_escapes(roaster->get<std::string>());
  }
  result.sampling_interval = positive_number(member(log, "samplinginterval"));

  // With CHARGE at 60, a point at 90 moves to 30 and one at 45 to -15; earlier points are kept
  // with negative times. Without a CHARGE the times stay as logged.
  const double shift = events.charge.value_or(0.0);
  for (auto& p : points) p.timestamp -= shift;
  for (auto& e : result.control_events) e.timestamp -= shift;

  const auto after_charge = [&](const std::optional<double>& t) -> std::optional<double> {
    // An event at or before CHARGE gets no time, although its temperature was already stored
    // above.
    if (t && *t - shift > 0) return *t - shift;
    return std::nullopt;
  };
  result.first_crack_time = after_charge(events.first_crack);
  result.dry_end_time = after_charge(events.dry);
  result.drop_time = after_charge(events.drop);
  if (turning_point) {
    const double t = points[*turning_point].timestamp;  // already shifted
    // Unlike the events, a turning point exactly at CHARGE keeps its time of 0. One before CHARGE
    // loses the time but keeps its temperature.
    if (t >= 0) result.turning_point_time = t;
    result.tp_bt = points[*turning_point].bt;
  }

  // Counted before the move, which leaves the local vector without its contents.
  result.point_count = points.size();
  result.curve_points = std::move(points);
  return result;
}

}  // namespace brimvale
