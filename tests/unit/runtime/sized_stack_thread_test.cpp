/*
 * Checks a helper that runs one job on a new thread with a chosen stack size and name, and returns
 * once the outcome is known. The result tells a finished job from one that threw and from a thread
 * that could not be created, with the cause in detail.
 */
#include "runtime/sized_stack_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace brimvale {
namespace {

TEST(SizedStackThread, RunsTheJobOnANamedThreadWithThatStack) {
  std::size_t stack_bytes = 0;
  // Linux limits thread names to 16 bytes including the terminator.
  char name[16] = {};
  bool ran = false;
  const SizedStackRun r = run_on_sized_stack(8 * 1024 * 1024, "app-context", [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack_bytes);
    pthread_attr_destroy(&attr);
    pthread_getname_np(pthread_self(), name, sizeof name);
    ran = true;
  });
  EXPECT_EQ(r.outcome, SizedStackRun::Outcome::Finished);
  EXPECT_TRUE(ran);
  EXPECT_EQ(stack_bytes, 8u * 1024 * 1024);
  EXPECT_STREQ(name, "app-context");
}

TEST(SizedStackThread, AFaultIsReportedNotPropagated) {
  SizedStackRun r = run_on_sized_stack(1 << 20, "t", [] { throw std::runtime_error("broken table"); });
  EXPECT_EQ(r.outcome, SizedStackRun::Outcome::Faulted);
  EXPECT_EQ(r.detail, "broken table");
  r = run_on_sized_stack(1 << 20, "t", [] { throw 42; });
  EXPECT_EQ(r.detail, "(unknown cause)");
}

TEST(SizedStackThread, AThreadThatCannotBeCreatedIsReportedWithTheSystemError) {
  bool ran = false;
  // 2^62 bytes exceed any address space a process can map, so creation fails before the job can
  // run.
  const SizedStackRun r = run_on_sized_stack(std::size_t{1} << 62, "t", [&] { ran = true; });
  EXPECT_EQ(r.outcome, SizedStackRun::Outcome::NotCreated);
  EXPECT_FALSE(ran);
  EXPECT_EQ(r.detail.rfind("Os { code: ", 0), 0u) << r.detail;
}

}  // namespace
}  // namespace brimvale
