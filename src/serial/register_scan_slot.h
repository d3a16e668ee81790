#pragma once
// Starting and stopping the register scan through SerialManager's scanner
// slot, which holds the handle of at most one scan thread. The scanner lock
// is never held together with another manager lock, and is held across the
// join of a stopped scan thread, so a second start or stop waits until the
// first is done with the slot.

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

class SerialManager;

// Stops and joins the running scan, if any, and empties the slot.
// "Scanner lock poisoned: {}" when the slot's lock is poisoned.
Result<void> stop_register_scan_impl(SerialManager& manager);

// Stops any running scan, then starts one against the current connection's
// host, port and protocol. "Lock poisoned: {}" or "Not connected to a
// roaster" when there is no usable connection record (the old scan is then
// stopped all the same). Blocking: call it on a worker thread.
Result<void> start_register_scan_impl(SerialManager& manager, ScanRequest request, AppHandle app);

}  // namespace brimvale
