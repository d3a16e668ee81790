#pragma once
// Reading one roast-log file (a plain .alog text, or the first .alog/.json
// entry of a ZIP archive) into an ImportResult.

#include <string>
#include <string_view>

#include "core/result.h"
#include "ipc/result_records.h"

namespace brimvale {

// The whole read, convert and parse on the calling thread. Failures are
// Import errors with the reader's texts ("Cannot read file {}: {}",
// "Failed to read .alog: {}", "JSON parse error: {}", the parser's texts).
Result<ImportResult> read_alog_file(const std::string& path);

// read_alog_file as one job on the blocking pool, awaited; a job that ends
// abnormally gives the Import error "Task join error: {}".
Result<ImportResult> parse_on_blocking_pool(const std::string& path);

// The roast-log text of a file's content: the content itself (invalid UTF-8
// replaced, leading byte-order marks removed), or, when it starts with "PK",
// the first entry in directory order whose name ends with .alog or .json
// (any case), which must be valid UTF-8. Fails with the Import error
// "Failed to read .alog: {}".
Result<std::string> read_alog_text(std::string_view content);

}  // namespace brimvale
