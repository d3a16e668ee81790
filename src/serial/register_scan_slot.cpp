#include "serial/register_scan_slot.h"

#include <optional>
#include <string>
#include <utility>

#include "serial/register_scanner.h"
#include "serial/serial_manager.h"

namespace brimvale {
namespace {

AppError scanner_lock_poisoned() {
  return AppError::serial("Scanner lock poisoned: " + std::string(kLockPoisonedMessage));
}

}  // namespace

Result<void> stop_register_scan_impl(SerialManager& manager) {
  auto slot = manager.scanner().lock();
  if (slot.poisoned()) return scanner_lock_poisoned();
  std::optional<WorkerHandle> running = std::move(*slot);
  slot->reset();
  if (running) running->stop_and_join();  // still under the scanner lock
  return {};
}

Result<void> start_register_scan_impl(SerialManager& manager, ScanRequest request, AppHandle app) {
  if (auto stopped = stop_register_scan_impl(manager); !stopped) return stopped;

  ConnectionTarget target;
  {
    auto connection = manager.connection().lock();
    if (connection.poisoned()) return AppError::serial("Lock poisoned: " + std::string(kLockPoisonedMessage));
    if (!connection->has_value()) return AppError::serial("Not connected to a roaster");
    target = {(*connection)->host, (*connection)->port, (*connection)->protocol};
  }

  WorkerHandle started =
      spawn_scanner_thread(std::move(target.host), target.port, std::move(target.protocol), std::move(request),
                           std::move(app));

  auto slot = manager.scanner().lock();
  // On return `slot` goes first (the lock is released), then `started`
  // (the new scan is stopped and joined): it must not run on unowned.
  if (slot.poisoned()) return scanner_lock_poisoned();
  // A start that ran at the same time may have stored its scan after our
  // stop: replacing it stops and joins that thread under the lock.
  *slot = std::move(started);
  return {};
}

}  // namespace brimvale
