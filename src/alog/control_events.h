#pragma once
// Control changes of a roast log: its special events (sample index, type
// 0-3, encoded value) as ControlEvents on the log's own time axis.

#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/result_records.h"

namespace brimvale {

// The front end stores a control value v as v / 10 + 1; this restores it,
// rounded half away from zero.
double decode_control_value(double encoded);

// The control events of `specialevents`, `specialeventstype` and
// `specialeventsvalue` in their order, stamped with the `timex` entry at
// each event's index; writes the raw dump and the type distribution to
// standard error.
std::vector<ControlEvent> read_control_events(const nlohmann::json& log);

}  // namespace brimvale
