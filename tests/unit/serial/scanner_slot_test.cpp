// Start and stop of the register scan through SerialManager's scanner slot:
// the slot's life cycle, the texts of a poisoned lock and of a missing
// connection, and that a start stops the old scan before it checks anything.

#include "serial/register_scan_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "serial/serial_manager.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;

// Both lock errors end in this text; only the prefix tells which lock was poisoned.
const std::string kPoison(kLockPoisonedMessage);

// The exception leaves while the guard is alive, so the guard is released during unwinding, and
// that marks the mutex as poisoned. Catching it here lets the test go on.
template <class T>
void poison(PoisonMutex<T>& mutex) {
  try {
    auto guard = mutex.lock();
    throw std::runtime_error("failure inside the lock");
  } catch (const std::runtime_error&) {
  }
}

// The scan's thread emits while the test polls, so both sides take the lock and seen() hands out a
// copy. Events other than the status are dropped.
class Statuses : public EventSink {
 public:
  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard<std::mutex> hold(mutex_);
    if (event == "register-scan:status") seen_.push_back(payload_json);
  }
  std::vector<std::string> seen() {
    std::lock_guard<std::mutex> hold(mutex_);
    return seen_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> seen_;
};

// A scan stand-in that runs until it is told to stop.
WorkerHandle idle_worker(std::shared_ptr<std::atomic<bool>> ended) {
  // The flag is set only after the loop has seen the stop request, so a true value proves that the
  // worker was told to stop and left. The captured shared pointer keeps the flag alive for the
  // thread.
  return spawn_worker([ended](const std::atomic<bool>& stop) {
    while (!stop.load()) std::this_thread::sleep_for(1ms);
    ended->store(true);
  });
}

// Only fills in the connection record and opens no socket. The guard is released on return, before
// a start needs the same lock.
void connect_record(SerialManager& manager, std::uint16_t port) {
  auto connection = manager.connection().lock();
  *connection = ActiveConnection{"127.0.0.1", "modbus", std::nullopt, port};
}

TEST(ScannerSlot, StopWithAnEmptySlotSucceeds) {
  SerialManager manager;
  EXPECT_TRUE(stop_register_scan_impl(manager).ok());
  EXPECT_FALSE(manager.scanner().lock()->has_value());
}

TEST(ScannerSlot, StopEndsTheScanAndEmptiesTheSlot) {
  SerialManager manager;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  // The temporary guard lives only until the end of this statement. Kept in a named variable, it
  // would block the stop below, which takes the same lock.
  manager.scanner().lock()->emplace(idle_worker(ended));
  ASSERT_TRUE(stop_register_scan_impl(manager).ok());
  EXPECT_TRUE(ended->load());  // joined before the stop returned
  EXPECT_FALSE(manager.scanner().lock()->has_value());
}

// The start fails, yet the old worker has ended and the slot is empty, so the stop comes before
// the connection check. No status is sent: the caller learns of the failure from the result alone.
TEST(ScannerSlot, StartWithoutAConnectionFailsAfterStoppingTheOldScan) {
  SerialManager manager;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  manager.scanner().lock()->emplace(idle_worker(ended));
  auto sink = std::make_shared<Statuses>();
  auto started = start_register_scan_impl(manager, ScanRequest{}, AppHandle(sink));
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), AppError::serial("Not connected to a roaster"));
  EXPECT_TRUE(ended->load());
  EXPECT_FALSE(manager.scanner().lock()->has_value());
  EXPECT_TRUE(sink->seen().empty());
}

TEST(ScannerSlot, PoisonedLocksGiveTheirTexts) {
  {
    SerialManager manager;
    poison(manager.scanner());
    auto stopped = stop_register_scan_impl(manager);
    ASSERT_FALSE(stopped.ok());
    EXPECT_EQ(stopped.error(), AppError::serial("Scanner lock poisoned: " + kPoison));
    // With a connection on record, the start below cannot fail for the lack of one, so the error
    // must come from the scanner lock.
    connect_record(manager, 9);
    auto started = start_register_scan_impl(manager, ScanRequest{}, AppHandle());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), AppError::serial("Scanner lock poisoned: " + kPoison));
  }
  {
    SerialManager manager;
    // Here the scanner lock is sound and the connection lock is not. The old scan is therefore
    // stopped first, and only then does the start fail, with the other prefix.
    poison(manager.connection());
    auto ended = std::make_shared<std::atomic<bool>>(false);
    manager.scanner().lock()->emplace(idle_worker(ended));
    auto started = start_register_scan_impl(manager, ScanRequest{}, AppHandle());
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), AppError::serial("Lock poisoned: " + kPoison));
    EXPECT_TRUE(ended->load());
  }
}

TEST(ScannerSlot, AScanThatEndedByItselfStaysInTheSlotUntilStopped) {
  SerialManager manager;
  connect_record(manager, 1);  // nothing listens there: the scan ends at once
  auto sink = std::make_shared<Statuses>();
  ScanRequest request;
  request.startAddress = 0;
  request.endAddress = 9;
  // The start succeeds although nothing can be reached: connecting belongs to the scan itself, and
  // its failure arrives later as a status event.
  ASSERT_TRUE(start_register_scan_impl(manager, request, AppHandle(sink)).ok());
  // The time limit only keeps a broken scan from hanging the test; the loop ends as soon as the
  // second status is in.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (sink->seen().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(sink->seen().size(), 2u);
  EXPECT_EQ(sink->seen()[0], R"({"status":"scanning","message":null})");
  // Only the beginning is compared, because the rest of the message depends on the system's error
  // text.
  EXPECT_EQ(sink->seen()[1].rfind(R"({"status":"error","message":"Serial error: Scanner TCP connect failed: )", 0),
            0u)
      << sink->seen()[1];
  // A finished worker does not clear its own slot. The handle stays until a stop or the next start
  // removes it.
  EXPECT_TRUE(manager.scanner().lock()->has_value());
  ASSERT_TRUE(stop_register_scan_impl(manager).ok());
  EXPECT_FALSE(manager.scanner().lock()->has_value());
  // Stopping a scan that has already ended adds no status of its own.
  EXPECT_EQ(sink->seen().size(), 2u);
}

// Four starts race for one slot. Each must succeed and replace what an earlier one left, so a
// single stop is enough to empty the slot afterwards.
TEST(ScannerSlot, ConcurrentStartsKeepOneScan) {
  SerialManager manager;
  connect_record(manager, 1);
  auto sink = std::make_shared<Statuses>();
  ScanRequest request;
  request.endAddress = 9;
  std::vector<std::thread> starters;
  for (int k = 0; k < 4; ++k) {
    starters.emplace_back([&] { EXPECT_TRUE(start_register_scan_impl(manager, request, AppHandle(sink)).ok()); });
  }
  // The threads hold references to the locals above, so they must be joined before the slot is
  // checked and before the test returns.
  for (auto& t : starters) t.join();
  EXPECT_TRUE(manager.scanner().lock()->has_value());
  ASSERT_TRUE(stop_register_scan_impl(manager).ok());
  EXPECT_FALSE(manager.scanner().lock()->has_value());
}

}  // namespace
}  // namespace brimvale
