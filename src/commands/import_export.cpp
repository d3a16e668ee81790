#include "commands/import_export.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> import_artisan_command(ImportArtisanRequest) {
  return AppError(AppError::Kind::Import, "import_artisan is not available yet");
}

Result<std::string> export_alog_command(ExportAlogRequest) {
  return AppError(AppError::Kind::Export, "export_alog is not available yet");
}

Result<std::string> export_csv_command(ExportCsvRequest) {
  return AppError(AppError::Kind::Export, "export_csv is not available yet");
}

}  // namespace brimvale
