// The replay command bodies over a ReplayState whose lock is poisoned: every
// command answers the Serial text "Lock error: {}" and starts nothing.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "commands/replay.h"
#include "serial/replay_state.h"

namespace brimvale {
namespace {

TEST(ReplayState, APoisonedLockFailsEveryCommand) {
  ReplayState state;
  try {
    auto guard = state.replay.lock();
    throw std::runtime_error("failure inside the lock");
  } catch (const std::runtime_error&) {
  }
  const AppError expected = AppError::serial("Lock error: poisoned lock: another task failed inside");
  const Result<std::string> answers[] = {
      replay_start_command(AppHandle(), state, ReplayStartRequest{"/nonexistent.alog", 1.0}),
      replay_stop_command(state),
      replay_pause_command(state, true),
      replay_set_speed_command(state, 2.0),
      replay_seek_command(state, 10.0),
  };
  for (const auto& answer : answers) {
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error(), expected);
    EXPECT_EQ(answer.error().display(), "Serial error: Lock error: poisoned lock: another task failed inside");
  }
  EXPECT_FALSE(state.replay.lock()->has_value());
}

}  // namespace
}  // namespace brimvale
