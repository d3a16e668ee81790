/*
 * Starts and stops a register scan on the shared SerialManager, answering null on success. The
 * start goes through a device worker; the stop runs on the calling thread.
 */
#include <string>
#include <utility>

#include "commands/serial.h"
#include "runtime/device_worker.h"
#include "serial/register_scan_slot.h"
#include "serial/serial_manager.h"

namespace brimvale {

Result<std::string> start_register_scan_command(AppHandle app, ManagerHandle manager, ScanRequest request) {
  // The closure holds its own manager reference and is mutable because it moves request and app
  // onward, so it serves one run.
  Result<void> started = run_device_worker<void>(
      "Scanner start", [manager, request = std::move(request), app = std::move(app)]() mutable {
        return start_register_scan_impl(*manager, std::move(request), std::move(app));
      });
  if (!started) return std::move(started).error();
  return std::string("null");
}

Result<std::string> stop_register_scan_command(ManagerHandle manager) {
  Result<void> stopped = stop_register_scan_impl(*manager);
  if (!stopped) return std::move(stopped).error();
  return std::string("null");
}

}  // namespace brimvale
