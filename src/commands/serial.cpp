#include "commands/serial.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> serial_connect_command(AppHandle, ManagerHandle, ConnectRequest) {
  return AppError(AppError::Kind::Serial, "serial_connect is not available yet");
}

Result<std::string> serial_disconnect_command(ManagerHandle) {
  return AppError(AppError::Kind::Serial, "serial_disconnect is not available yet");
}

Result<std::string> serial_probe_command(ManagerHandle, ProbeRequest) {
  return AppError(AppError::Kind::Serial, "serial_probe is not available yet");
}

Result<std::string> serial_list_ports_command(ManagerHandle) {
  return AppError(AppError::Kind::Serial, "serial_list_ports is not available yet");
}

Result<std::string> serial_read_db_int_command(ManagerHandle, ReadDbRequest) {
  return AppError(AppError::Kind::Serial, "serial_read_db_int is not available yet");
}

Result<std::string> serial_write_db_command(ManagerHandle, WriteDbRequest) {
  return AppError(AppError::Kind::Serial, "serial_write_db is not available yet");
}

Result<std::string> serial_write_db_real_command(ManagerHandle, WriteDbRealRequest) {
  return AppError(AppError::Kind::Serial, "serial_write_db_real is not available yet");
}

Result<std::string> serial_write_db_bool_command(ManagerHandle, WriteDbBoolRequest) {
  return AppError(AppError::Kind::Serial, "serial_write_db_bool is not available yet");
}

Result<std::string> serial_write_coil_command(ManagerHandle, WriteCoilRequest) {
  return AppError(AppError::Kind::Serial, "serial_write_coil is not available yet");
}

Result<std::string> serial_write_register_command(ManagerHandle, WriteRegisterRequest) {
  return AppError(AppError::Kind::Serial, "serial_write_register is not available yet");
}

}  // namespace brimvale
