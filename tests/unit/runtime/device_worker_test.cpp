/*
 * Exercises the two ways device code leaves the calling thread. run_device_worker runs one
 * operation on its own thread and hands back its Result, turning an escaped exception into a
 * serial error that carries the worker's label. spawn_worker starts a long-running body that polls
 * a shared stop flag, and the returned WorkerHandle owns that thread: destroying, reassigning or
 * stop_and_join sets the flag and waits.
 */
#include "runtime/device_worker.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

// Throws the payload kind a case names.
[[noreturn]] void throw_payload(int kind) {
  // 42 is neither an exception object nor text, so it leads to the "(unknown cause)" wording.
  switch (kind) {
    case 0: throw std::runtime_error("boom");
    case 1: throw std::string("owned text");
    case 2: throw "static text";
    default: throw 42;
  }
}

TEST(RunDeviceWorker, PanicTextsByLabelAndPayload) {
  struct Case {
    const char* label;
    int payload;
    const char* text;
  };
  // "Scanner start" panics read without the word "thread", yet the join text for the same label
  // further down keeps it.
  const Case cases[] = {
      {"Write", 0, "Write thread panicked: boom"},
      {"Connection", 1, "Connection thread panicked: owned text"},
      {"Write REAL", 2, "Write REAL thread panicked: static text"},
      {"WriteCoil", 3, "WriteCoil thread panicked (unknown cause)"},
      {"Scanner start", 0, "Scanner start panicked: boom"},
      {"Scanner start", 3, "Scanner start panicked (unknown cause)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The lambda names its return type because throw_payload does not return, so nothing could be
    // deduced from the body.
    auto result = run_device_worker<int>(c.label, [&]() -> Result<int> { throw_payload(c.payload); });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), AppError::serial(c.text));
  }
  EXPECT_EQ(worker_join_failed_text("Scanner start"), "Scanner start thread failed to join");
  EXPECT_EQ(worker_join_failed_text("Probe"), "Probe thread failed to join");
}

TEST(RunDeviceWorker, OperationResultPassesThroughOnItsOwnThread) {
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  auto value = run_device_worker<int>("Read", [&]() -> Result<int> {
    ran_on = std::this_thread::get_id();
    return -100;
  });
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, -100);
  EXPECT_NE(ran_on, caller);

  auto failure = run_device_worker<void>("Write", [] { return Result<void>(AppError::serial("S7 write DB5 failed")); });
  ASSERT_FALSE(failure.ok());
  EXPECT_EQ(failure.error().message(), "S7 write DB5 failed");
}

TEST(WorkerHandle, DestroyingSetsStopAndJoins) {
  std::atomic<int> slices{0};
  std::atomic<bool> ended{false};
  {
    WorkerHandle handle = spawn_worker([&](const std::atomic<bool>& stop) {
      while (!stop.load()) {
        ++slices;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // Set only after the loop has seen the stop flag, so reading true after the block shows that
      // the destructor waited for the body to end.
      ended = true;
    });
    EXPECT_FALSE(handle.stop_flag()->load());
  }
  EXPECT_TRUE(ended.load());
}

TEST(WorkerHandle, AThreadThatEndedJoinsAtOnceAndAFailureStaysInside) {
  // An exception escaping a plain std::thread would terminate the whole test process.
  WorkerHandle handle = spawn_worker([](const std::atomic<bool>&) { throw std::runtime_error("reader failed"); });
  for (int i = 0; i < 2000 && !handle.finished(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(handle.finished());
  const auto before = std::chrono::steady_clock::now();
  handle.stop_and_join();
  handle.stop_and_join();  // a second time does nothing
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
}

TEST(WorkerHandle, ReassigningStopsTheOldThread) {
  std::atomic<bool> first_ended{false};
  WorkerHandle handle = spawn_worker([&](const std::atomic<bool>& stop) {
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    first_ended = true;
  });
  handle = spawn_worker([](const std::atomic<bool>&) {});
  // No wait before this check: the assignment itself has to join the old thread before it returns.
  EXPECT_TRUE(first_ended.load());
}

}  // namespace
}  // namespace brimvale
