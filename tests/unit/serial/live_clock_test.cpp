// The real clock of the live readers: a sleep to an instant never ends before it.
#include <chrono>

#include <gtest/gtest.h>

#include "serial/live_reader.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;

TEST(LiveClock, SystemSleepEndsAtOrAfterTheInstant) {
  LiveClock& clock = system_live_clock();
  for (auto ahead : {0ms, 1ms, 15ms, 120ms}) {
    const auto when = clock.now() + ahead;
    clock.sleep_until(when);
    EXPECT_GE(clock.now(), when) << ahead.count() << " ms ahead";
  }
}

TEST(LiveClock, SystemSleepToAPastInstantReturns) {
  LiveClock& clock = system_live_clock();
  clock.sleep_until(clock.now() - 5s);
  clock.sleep_until(LiveClock::TimePoint{});
  SUCCEED();
}

}  // namespace
}  // namespace brimvale
