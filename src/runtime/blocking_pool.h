#pragma once
// The elastic blocking pool: each job gets a thread of its own, so a job that
// blocks on a socket or a file never starves the task pool. A job that throws
// makes the wait fail with a join-error text, which callers put into
// "Task join error: {}".

#include <exception>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

namespace brimvale {

template <class T>
struct JoinResult {
  std::optional<T> value;
  std::string join_error;  // set when value is empty
  bool ok() const { return value.has_value(); }
};

template <class F>
auto run_blocking(F&& job) -> JoinResult<std::invoke_result_t<F>> {
  using T = std::invoke_result_t<F>;
  std::packaged_task<T()> task(std::forward<F>(job));
  auto future = task.get_future();
  try {
    std::thread(std::move(task)).detach();
  } catch (const std::exception& e) {
    return {std::nullopt, std::string("failed to spawn blocking thread: ") + e.what()};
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
