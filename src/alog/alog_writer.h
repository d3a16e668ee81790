#pragma once
// Writing a roast log (.alog) from the JSON dictionary the front end built.

#include <string>

#include "core/result.h"
#include "ipc/result_records.h"

namespace brimvale {

// Creates the missing folders above `path`, checks that `payload` is JSON,
// converts the payload text as received to Python-literal text and replaces
// `path` with it (through a temporary file, so a failure leaves an existing
// file untouched). Failures are Export errors: "Cannot create directory: {}",
// "Invalid JSON payload: {}", "Cannot write .alog to {}: {}",
// "Cannot read file metadata: {}".
Result<ExportAlogResult> write_alog_file(const std::string& payload, const std::string& path);

// Writes the header-only CSV export. Failure: "Cannot write CSV to {}: {}".
Result<ExportCsvResult> write_csv_file(const std::string& path);

}  // namespace brimvale
