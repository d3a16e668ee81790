#pragma once
// The register-scan thread: reads one address range of the controller over
// and over on a connection of its own and reports every value that moved.
//
//   starting ──"scanning"──> connecting ──> baseline ──> rescanning ──┐
//                                │                           ^    │    │
//                                │ error                     └────┘    │ stop flag
//                                v                                     v
//                      ended: "error" + message           ended: "stopped"
//
// Invariants:
//   1. The thread touches no SerialManager state and takes no lock; the stop
//      flag is all it shares.
//   2. The stop flag is tested before and within every sleep (in slices of at
//      most 100 ms) and before every pass, so a stop is seen within one slice
//      or one pass, whatever the interval.
//   3. The status events are the thread's first and last acts; it holds its
//      connection from connecting to ended and never reconnects.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/request_records.h"
#include "runtime/device_worker.h"

namespace brimvale {

struct ScanContext {
  std::string host;
  std::uint16_t port = 0;
  std::string protocol;  // "s7" (exactly) scans S7, anything else Modbus TCP
  ScanRequest request;
  AppHandle app;
  std::uint64_t interval_ms = 200;  // the request's scanIntervalMs, else 200
};

// Starts run_register_scan on a new thread and returns its handle at once.
// Throws (as spawn_worker does) when the system refuses the thread.
WorkerHandle spawn_scanner_thread(std::string host, std::uint16_t port, std::string protocol, ScanRequest request,
                                  AppHandle app);

// The thread body: "scanning", the scan, then "stopped" or "error".
void run_register_scan(const ScanContext& context, const std::atomic<bool>& stop);

// The scans themselves; every failure is a Serial error.
Result<void> scan_s7(const ScanContext& context, const std::atomic<bool>& stop);
Result<void> scan_modbus(const ScanContext& context, const std::atomic<bool>& stop);

}  // namespace brimvale
