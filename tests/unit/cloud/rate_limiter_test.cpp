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

// A request refused by one budget is charged to no other; the first budget
// named is the one that answers when both are spent.
TEST(RateLimiter, TakesFromBothBudgetsOnlyWhenBothAllow) {
  using Refused = RateLimiter::Refused;
  struct Case {
    int first_spent, second_spent;
    Refused refused;
    int first_left, second_left;
  };
  const Case cases[] = {
      {0, 0, Refused::none, 1, 2},
      {2, 0, Refused::first, 0, 3},
      {0, 3, Refused::second, 2, 0},
      {2, 3, Refused::first, 0, 0},
  };
  auto left = [](RateLimiter& limiter, const std::string& key) {
    int n = 0;
    while (limiter.allow(key)) ++n;
    return n;
  };
  for (const Case& c : cases) {
    RateLimiter first(2, no_refill);
    RateLimiter second(3, no_refill);
    EXPECT_TRUE(first.allow("requester", c.first_spent));
    EXPECT_TRUE(second.allow("shared", c.second_spent));
    SCOPED_TRACE(testing::Message() << "spent " << c.first_spent << " and " << c.second_spent);
    EXPECT_EQ(RateLimiter::allow_both(first, "requester", second, "shared"), c.refused);
    EXPECT_EQ(left(first, "requester"), c.first_left);
    EXPECT_EQ(left(second, "shared"), c.second_left);
  }
}

}  // namespace
}  // namespace brimvale::cloud
