#include "server/rate_limiter.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

// A refill this slow adds nothing while a test runs.
constexpr double no_refill = 1e-9;

TEST(RateLimiter, SpendsTheBurstPerKey) {
  RateLimiter limiter(3, no_refill);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a")) << i;
  EXPECT_FALSE(limiter.allow("a"));
  EXPECT_TRUE(limiter.allow("b")) << "another key has its own budget";
  EXPECT_FALSE(limiter.allow("b", 3)) << "a cost above what is left";
}

// Failures are charged after the fact; a look before the work spends nothing.
TEST(RateLimiter, LooksWithoutSpendingAndChargesAfterTheFact) {
  RateLimiter limiter(2, no_refill);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.has_room("a"));
  limiter.charge("a");
  EXPECT_TRUE(limiter.has_room("a"));
  limiter.charge("a");
  EXPECT_FALSE(limiter.has_room("a"));
  EXPECT_TRUE(limiter.has_room("b"));
  EXPECT_FALSE(limiter.allow("a"));
}

}  // namespace
}  // namespace brimvale::cloud
