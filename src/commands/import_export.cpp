/*
 * Reads or writes a log at the request's path and answers the serialized result. Parsing and .alog
 * writing go through the blocking pool, while the CSV body calls its writer directly.
 */
#include "commands/import_export.h"

#include "alog/alog_reader.h"
#include "alog/alog_writer.h"
#include "ipc/result_writers.h"
#include "runtime/blocking_pool.h"

namespace brimvale {

Result<std::string> import_artisan_command(ImportArtisanRequest request) {
  auto imported = parse_on_blocking_pool(request.path);
  if (!imported) return std::move(imported).error();
  return serialize_import_result(*imported);
}

Result<std::string> export_alog_command(ExportAlogRequest request) {
  auto joined = run_blocking([payload = std::move(request.payload), path = std::move(request.path)] {
    return write_alog_file(payload, path);
  });
  // This check comes first because joined.value is read only after a successful join; the Result
  // inside it then tells whether the write worked.
  if (!joined.ok()) return AppError::exporting("Task join error: " + joined.join_error);
  if (!*joined.value) return std::move(*joined.value).error();
  return serialize_export_alog_result(joined.value->value());
}

Result<std::string> export_csv_command(ExportCsvRequest request) {
  auto written = write_csv_file(request.path);
  if (!written) return std::move(written).error();
  return serialize_export_csv_result(*written);
}

}  // namespace brimvale
