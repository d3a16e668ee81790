/*
 * Declares the device and register-scan bodies, which share one SerialManager. Requests come by
 * value and the manager as a shared pointer, so both last at least as long as the call.
 */
#pragma once
// Bodies of the device commands. Each answers its JSON text.

#include <memory>
#include <string>

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

// The forward declaration is enough to pass ManagerHandle around; code that calls the manager's
// methods has to include its full definition.
class SerialManager;
using ManagerHandle = std::shared_ptr<SerialManager>;

Result<std::string> serial_connect_command(AppHandle app, ManagerHandle manager, ConnectRequest request);
Result<std::string> serial_disconnect_command(ManagerHandle manager);
Result<std::string> serial_probe_command(ManagerHandle manager, ProbeRequest request);
Result<std::string> serial_list_ports_command(ManagerHandle manager);
Result<std::string> serial_read_db_int_command(ManagerHandle manager, ReadDbRequest request);
Result<std::string> serial_write_db_command(ManagerHandle manager, WriteDbRequest request);
Result<std::string> serial_write_db_real_command(ManagerHandle manager, WriteDbRealRequest request);
Result<std::string> serial_write_db_bool_command(ManagerHandle manager, WriteDbBoolRequest request);
Result<std::string> serial_write_coil_command(ManagerHandle manager, WriteCoilRequest request);
Result<std::string> serial_write_register_command(ManagerHandle manager, WriteRegisterRequest request);
// Like connect, the scan start also takes the AppHandle, which it passes on to the code that does
// the work; the stop needs only the manager.
Result<std::string> start_register_scan_command(AppHandle app, ManagerHandle manager, ScanRequest request);
Result<std::string> stop_register_scan_command(ManagerHandle manager);

}  // namespace brimvale
