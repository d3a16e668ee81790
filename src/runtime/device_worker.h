#pragma once
// Background threads of the device commands.
//
// WorkerHandle owns one long-running thread (a live reader, a register scan)
// together with its stop flag. Invariants:
//   1. The thread tests the flag; setting it is the only way to ask it to end.
//   2. Destroying or reassigning a handle sets the flag and joins the thread,
//      so no thread outlives its handle. A thread that already ended joins at
//      once.
//   3. No exception leaves the thread: spawn_worker catches it at entry and
//      the thread simply ends (joined as usual, the failure discarded).
//
// run_device_worker runs one blocking device operation on a fresh thread and
// waits for it, turning an escaped exception into the label's texts:
//   "<label> thread panicked: <what>", "<label> thread panicked (unknown
//   cause)", "<label> thread failed to join"; the label "Scanner start" drops
//   the word "thread" from its two panic texts.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/result.h"

namespace brimvale {

using StopFlag = std::shared_ptr<std::atomic<bool>>;

class WorkerHandle {
 public:
  WorkerHandle(StopFlag stop, std::shared_ptr<const std::atomic<bool>> finished, std::thread thread);
  WorkerHandle(WorkerHandle&& other) noexcept = default;
  WorkerHandle& operator=(WorkerHandle&& other) noexcept;
  WorkerHandle(const WorkerHandle&) = delete;
  WorkerHandle& operator=(const WorkerHandle&) = delete;
  ~WorkerHandle();

  // Sets the stop flag and waits for the thread; does nothing the second time.
  void stop_and_join();

  // True once the thread body has returned (also when it ended by itself).
  bool finished() const;
  const StopFlag& stop_flag() const { return stop_; }

 private:
  StopFlag stop_;
  std::shared_ptr<const std::atomic<bool>> finished_;
  std::thread thread_;
};

// Starts body on a new unnamed thread with a fresh, clear stop flag. Throws
// std::runtime_error("failed to spawn thread: ...") when the system refuses
// the thread: the caller's own thread entry reports it as a panic.
WorkerHandle spawn_worker(std::function<void(const std::atomic<bool>& stop)> body);

// The failure texts of a device worker, by label.
std::string worker_panic_text(std::string_view label, std::string_view what);
std::string worker_unknown_panic_text(std::string_view label);
std::string worker_join_failed_text(std::string_view label);
// Writes "<prefix> <text>" to standard error.
void log_worker_panic(std::string_view prefix, std::string_view text);

namespace device_worker_detail {
// The payload of a caught exception when it is text.
std::optional<std::string> exception_text(std::exception_ptr e);
}  // namespace device_worker_detail

// Runs operation on a new thread and joins it. panic_log_prefix, when given
// ("[serial_connect]"), also writes a panic's text to standard error.
template <class T, class Operation>
Result<T> run_device_worker(std::string_view label, Operation&& operation,
                            std::string_view panic_log_prefix = {}) {
  std::optional<Result<T>> outcome;
  std::exception_ptr failure;
  std::thread worker;
  try {
    worker = std::thread([&] {
      try {
        outcome.emplace(operation());
      } catch (...) {
        failure = std::current_exception();
      }
    });
  } catch (const std::exception& e) {
    return AppError::serial(std::string("failed to spawn thread: ") + e.what());
  }
  try {
    worker.join();
  } catch (...) {
    return AppError::serial(worker_join_failed_text(label));
  }
  if (outcome) return std::move(*outcome);
  std::string text;
  if (auto what = device_worker_detail::exception_text(failure)) {
    text = worker_panic_text(label, *what);
  } else {
    text = worker_unknown_panic_text(label);
  }
  if (!panic_log_prefix.empty()) log_worker_panic(panic_log_prefix, text);
  return AppError::serial(std::move(text));
}

}  // namespace brimvale
