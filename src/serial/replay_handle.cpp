#include "serial/replay_handle.h"

#include <cmath>

namespace brimvale {

std::uint64_t to_replay_cell(double value) {
  if (!(value > 0)) return 0;  // negative, zero or NaN
  // 2^64 is exactly representable; anything from there up saturates.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

ReplayHandle& ReplayHandle::operator=(ReplayHandle&& other) noexcept {
  if (this != &other) {
    stop();
    cells_ = std::move(other.cells_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void ReplayHandle::stop() {
  if (!cells_) return;  // moved from
  cells_->stop.store(true);
  cells_->paused.store(false);
  if (thread_.joinable()) thread_.join();
}

}  // namespace brimvale
