#pragma once
// The elastic blocking pool: each job gets a thread of its own, so a job that
// blocks on a socket or a file never starves the task pool. Threads are kept
// and reused once their job ends: a fresh thread per job costs its start and
// a cold allocator arena, several milliseconds for a one-hour log. A job that
// throws makes the wait fail with a join-error text, which callers put into
// "Task join error: {}".

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "runtime/task_pool.h"

namespace brimvale {

// The process's blocking threads; never destroyed, so a job still blocked
// at exit does not hold the exit up.
TaskPool& blocking_threads();

template <class T>
struct JoinResult {
  std::optional<T> value;
  std::string join_error;  // set when value is empty
  bool ok() const { return value.has_value(); }
};

template <class F>
auto run_blocking(F&& job) -> JoinResult<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  auto task = std::make_shared<std::packaged_task<T()>>(std::forward<F>(job));
  auto future = task->get_future();
  if (!blocking_threads().post([task] { (*task)(); })) {
    return {std::nullopt, "failed to spawn blocking thread"};
  }
  try {
    return {future.get(), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("task panicked: ") + e.what()};
  } catch (...) {
    return {std::nullopt, "task panicked"};
  }
}

}  // namespace brimvale
