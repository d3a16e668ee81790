/*
 * Writes the two export files. write_alog_file makes the folder, checks the payload and only then
 * replaces the target, so an invalid payload leaves an existing file as it was; write_csv_file
 * writes just a header line. Failures come back as export errors naming the step.
 */
#include "alog/alog_writer.h"

#include <filesystem>
#include <system_error>

#include "alog/file_io.h"
#include "alog/literal_converters.h"
#include "core/os_error.h"
#include "ipc/json_text_reader.h"

namespace brimvale {

namespace {

constexpr std::string_view kCsvHeader = "timestamp,bt,et,ror,power,airflow,drum_speed\n";

}  // namespace

Result<ExportAlogResult> write_alog_file(const std::string& payload, const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name such as "a.alog" has no parent, so there is no folder to make.
  if (!parent.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) return AppError::exporting("Cannot create directory: " + os_error_text(ec.value()));
  }
  // The parsed value serves only as a check and is discarded.
  if (auto checked = read_json_text(payload); !checked) {
    return AppError::exporting("Invalid JSON payload: " + checked.error().message());
  }
  // The payload text itself is converted, so its key order, white space and
  // number spellings stay as the front end wrote them.
  if (auto written = replace_file_atomically(path, json_to_python_literal(payload)); !written) {
    return AppError::exporting("Cannot write .alog to " + path + ": " + written.error().message());
  }
  // Measured after the replacement, so if this step fails the new file is already in place.
  auto size = file_size(path);
  if (!size) return AppError::exporting("Cannot read file metadata: " + size.error().message());
  return ExportAlogResult{true, path, *size};
}

Result<ExportCsvResult> write_csv_file(const std::string& path) {
  if (auto written = write_whole_file(path, kCsvHeader); !written) {
    return AppError::exporting("Cannot write CSV to " + path + ": " + written.error().message());
  }
  return ExportCsvResult{true, path, 0};
}

}  // namespace brimvale
