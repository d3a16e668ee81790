/*
 * Checks a mutex that owns its value and remembers when a holder failed. Locking still succeeds
 * afterwards; the guard reports the poisoning and gives access to the last value written.
 */
#include "runtime/poison_mutex.h"

#include <optional>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(PoisonMutex, AFailureInsideThePoisonsForGoodButKeepsTheValue) {
  PoisonMutex<std::optional<int>> slot;
  {
    auto guard = slot.lock();
    EXPECT_FALSE(guard.poisoned());
    *guard = 7;
  }
  std::thread([&] {
    // The throw unwinds through the guard, which marks the mutex; catching here keeps the
    // exception from terminating the process.
    try {
      auto guard = slot.lock();
      *guard = 8;
      throw std::runtime_error("failed while holding");
    } catch (const std::exception&) {
    }
  }).join();
  EXPECT_TRUE(slot.is_poisoned());
  for (int i = 0; i < 2; ++i) {
    auto guard = slot.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(**guard, 8);
  }
  EXPECT_EQ(kLockPoisonedMessage, "poisoned lock: another task failed inside");
}

TEST(PoisonMutex, AGuardTakenDuringUnwindingOfAnotherFailureDoesNotPoison) {
  PoisonMutex<int> value;
  struct LocksInDestructor {
    PoisonMutex<int>& m;
    // An exception is already in flight when this guard is taken, so that alone must not count as
    // a failure under the lock.
    ~LocksInDestructor() { *m.lock() += 1; }
  };
  try {
    LocksInDestructor cleanup{value};
    throw std::runtime_error("unrelated");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(value.is_poisoned());
  EXPECT_EQ(*value.lock(), 1);
}

}  // namespace
}  // namespace brimvale
