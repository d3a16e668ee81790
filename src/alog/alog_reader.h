#pragma once
// Reading one roast-log file (a plain .alog text, or the first .alog/.json
// entry of a ZIP archive) into an ImportResult.

#include <string>

#include "app/result.h"
#include "ipc/result_records.h"

namespace brimvale {

// The whole read, convert and parse on the calling thread. Failures are
// Import errors with the reader's texts ("Cannot read file {}: {}",
// "Failed to read .alog: {}", "JSON parse error: {}", the parser's texts).
Result<ImportResult> read_alog_file(const std::string& path);

// read_alog_file as one job on the blocking pool, awaited; a job that ends
// abnormally gives the Import error "Task join error: {}".
Result<ImportResult> parse_on_blocking_pool(const std::string& path);

}  // namespace brimvale
