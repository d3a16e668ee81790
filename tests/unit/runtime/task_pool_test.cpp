#include "runtime/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>

namespace brimvale {
namespace {

TEST(TaskPool, DefaultSizeIsWellAboveTheCoreCount) {
  TaskPool pool;
  EXPECT_GE(pool.max_threads(), 64u);
  EXPECT_GE(pool.max_threads(), 8u * std::thread::hardware_concurrency());
}

// Bodies block on each other (a join, a lock): every task must get a thread
// while the others wait, up to the pool's size.
TEST(TaskPool, BlockedTasksDoNotStarveLaterOnes) {
  constexpr int kTasks = 48;
  TaskPool pool;
  std::latch all_running(kTasks);
  std::atomic<int> done{0};
  for (int i = 0; i < kTasks; ++i)
    ASSERT_TRUE(pool.post([&] {
      all_running.arrive_and_wait();
      ++done;
    }));
  all_running.wait();
  while (done < kTasks) std::this_thread::yield();
  EXPECT_LE(pool.thread_count(), static_cast<std::size_t>(kTasks));
}

TEST(TaskPool, AThrowingTaskLeavesTheWorkerServing) {
  TaskPool pool(1);
  ASSERT_TRUE(pool.post([] { throw std::runtime_error("defect"); }));
  std::promise<int> next;
  ASSERT_TRUE(pool.post([&] { next.set_value(7); }));
  EXPECT_EQ(next.get_future().get(), 7);
}

TEST(TaskPool, DestructionRunsQueuedTasks) {
  std::atomic<int> ran{0};
  {
    TaskPool pool(1);
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.post([&] { ++ran; }));
  }
  EXPECT_EQ(ran, 10);
}

}  // namespace
}  // namespace brimvale
