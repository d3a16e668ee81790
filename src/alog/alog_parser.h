#pragma once
// parse_alog: one roast log, already read as a JSON value, into the
// ImportResult the import command answers and the replay plays back.

#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "ipc/result_records.h"

namespace brimvale {

// Fails (Import) only when `timex`, `temp1` or `temp2` is missing or not a
// list, or their lengths differ; every other key is optional. Writes "[alog]"
// diagnostics to standard error.
Result<ImportResult> parse_alog(const nlohmann::json& log, const std::string& path);

}  // namespace brimvale
