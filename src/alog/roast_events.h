#pragma once
// The closing steps of a roast-log parse: the roast's name, its events from
// `timeindex` (CHARGE, DRY, FCs, DROP), the turning point, temperatures at
// the events, phases, control events, weight, roaster and sampling interval,
// and the shift of every time so that CHARGE is 0.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/result_records.h"

namespace brimvale {

// Index of the point closest in time to t (the earlier one on a tie); none
// for no points.
std::optional<std::size_t> nearest_point_by_time(const std::vector<CurvePoint>& points, double t);

// The file name of `path` without its last extension ("Imported Profile" when
// the path names no file), replaced by `title` when that is a text, with
// \uXXXX escapes decoded.
std::string roast_name(const nlohmann::json& log, const std::string& path);

// The ImportResult from the log and its curve points, whose timestamps are
// still the sample times written in the file.
ImportResult assemble_import_result(const nlohmann::json& log, const std::string& path,
                                    std::vector<CurvePoint> points);

}  // namespace brimvale
