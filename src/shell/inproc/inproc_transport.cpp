/*
 * Stands in for a window with one mutex and one condition variable: run() blocks on them until
 * quit() supplies an exit code.
 */
#include "shell/inproc/inproc_transport.h"

namespace brimvale {

int InprocTransport::run(ShellCore&, std::function<void()> setup_hook) {
  if (setup_hook) setup_hook();
  std::unique_lock lock(mutex_);
  serving_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return exit_code_.has_value(); });
  return *exit_code_;
}

void InprocTransport::quit(int exit_code) {
  std::lock_guard lock(mutex_);
  if (!exit_code_) exit_code_ = exit_code;  // the first request wins
  changed_.notify_all();
}

void InprocTransport::wait_until_serving() {
  std::unique_lock lock(mutex_);
  // An exit code also ends the wait, so a quit() before serving starts does not leave the caller
  // blocked.
  changed_.wait(lock, [this] { return serving_ || exit_code_.has_value(); });
}

std::optional<int> InprocTransport::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

}  // namespace brimvale
