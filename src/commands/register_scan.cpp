#include "commands/serial.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> start_register_scan_command(AppHandle, ManagerHandle, ScanRequest) {
  return AppError(AppError::Kind::Serial, "start_register_scan is not available yet");
}

Result<std::string> stop_register_scan_command(ManagerHandle) {
  return AppError(AppError::Kind::Serial, "stop_register_scan is not available yet");
}

}  // namespace brimvale
