/*
 * Starts, stops and joins background threads and words their failures. spawn_worker gives the
 * thread and its handle shared ownership of two atomics: the handle sets the stop flag, and the
 * thread sets the finished flag as its last step. Stopping is cooperative, so stop_and_join blocks
 * until the body notices the flag and returns. The text functions combine a label with a failure
 * into one message.
 */
#include "runtime/device_worker.h"

#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace brimvale {

WorkerHandle::WorkerHandle(StopFlag stop, std::shared_ptr<const std::atomic<bool>> finished, std::thread thread)
    : stop_(std::move(stop)), finished_(std::move(finished)), thread_(std::move(thread)) {}

WorkerHandle& WorkerHandle::operator=(WorkerHandle&& other) noexcept {
  if (this != &other) {
    // The old thread must be joined first: assigning over a joinable std::thread calls
    // std::terminate.
    stop_and_join();
    stop_ = std::move(other.stop_);
    finished_ = std::move(other.finished_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

WorkerHandle::~WorkerHandle() { stop_and_join(); }

void WorkerHandle::stop_and_join() {
  // A moved-from handle has a null flag and no joinable thread, so both steps are skipped.
  if (stop_) stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

bool WorkerHandle::finished() const { return finished_ && finished_->load(); }

WorkerHandle spawn_worker(std::function<void(const std::atomic<bool>& stop)> body) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([stop, finished, body = std::move(body)] {
      try {
        body(*stop);
      } catch (...) {
        // The thread's failure is discarded, as its joiner expects; say so
        // on standard error so the end is not silent.
        auto what = device_worker_detail::exception_text(std::current_exception());
        std::fprintf(stderr, "thread '<unnamed>' panicked: %s\n", what ? what->c_str() : "(unknown cause)");
      }
      // Reached after a normal return and after a caught exception alike; the thread still has to
      // be joined afterwards.
      finished->store(true);
    });
  } catch (const std::system_error& e) {
    throw std::runtime_error(std::string("failed to spawn thread: ") + e.what());
  }
  return WorkerHandle(std::move(stop), std::move(finished), std::move(thread));
}

namespace {

bool is_scanner_start(std::string_view label) { return label == "Scanner start"; }

}  // namespace

std::string worker_panic_text(std::string_view label, std::string_view what) {
  std::string text(label);
  text += is_scanner_start(label) ? " panicked: " : " thread panicked: ";
  text += what;
  return text;
}

std::string worker_unknown_panic_text(std::string_view label) {
  std::string text(label);
  text += is_scanner_start(label) ? " panicked (unknown cause)" : " thread panicked (unknown cause)";
  return text;
}

std::string worker_join_failed_text(std::string_view label) {
  return std::string(label) + " thread failed to join";
}

void log_worker_panic(std::string_view prefix, std::string_view text) {
  // A string_view need not end in a NUL, so the lengths are passed explicitly.
  std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(prefix.size()), prefix.data(),
               static_cast<int>(text.size()), text.data());
}

namespace device_worker_detail {

// Rethrows the exception to find its type; a payload that is neither a std::exception nor a string
// yields nullopt, which spawn_worker prints as an unknown cause.
std::optional<std::string> exception_text(std::exception_ptr e) {
  if (!e) return std::nullopt;
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return std::string(ex.what());
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return std::string(s ? s : "");
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace device_worker_detail

}  // namespace brimvale
