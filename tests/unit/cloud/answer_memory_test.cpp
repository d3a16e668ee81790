#include "server/answer_memory.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

TEST(AnswerMemory, AHolderTakesAtMostItsShareAndOthersTheRestOfTheBudget) {
  // A budget of 10 and shares of 6: what one holder may hold leaves 4 to the others.
  AnswerMemory memory(10, 6);
  struct Step {
    const char* holder;
    bool take;  // else give back
    std::size_t bytes;
    bool taken;
    std::size_t in_use;
  };
  const Step steps[] = {
      {"user a", true, 6, true, 6},
      {"user a", true, 1, false, 6},   // a's share is spent
      {"user b", true, 4, true, 10},   // the rest of the budget is b's
      {"user c", true, 1, false, 10},  // the budget is spent
      {"user a", false, 2, true, 8},
      {"user c", true, 2, true, 10},
      {"user a", true, 1, false, 10},  // a has room in its share, the budget has none
      {"user b", false, 4, true, 6},
      {"user a", true, 2, true, 8},    // back to its whole share
      {"user a", false, 6, true, 2},
      {"user c", false, 2, true, 0},
      {"user c", true, 7, false, 0},   // more than a share at once, with the whole budget free
      {"user c", true, 6, true, 6},    // a holder that gave everything back starts afresh
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.holder) + (step.take ? " takes " : " gives back ") + std::to_string(step.bytes));
    if (step.take) {
      EXPECT_EQ(memory.take(step.holder, step.bytes), step.taken);
    } else {
      memory.give_back(step.holder, step.bytes);
    }
    EXPECT_EQ(memory.in_use(), step.in_use);
  }
}

}  // namespace
}  // namespace brimvale::cloud
