#pragma once
// Bodies of the roast-log import and export commands. Each answers its JSON text.

#include <string>

#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

Result<std::string> import_artisan_command(ImportArtisanRequest request);
Result<std::string> export_alog_command(ExportAlogRequest request);
Result<std::string> export_csv_command(ExportCsvRequest request);

}  // namespace brimvale
