#pragma once
// ReplayHandle: the commands' side of a running replay. The commands write
// the shared cells; the replay thread only reads them (and takes the seek).

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>

namespace brimvale {

// Converts a double into a replay cell value the way the cells expect it:
// truncated toward zero, a negative value or NaN gives 0, a value of 2^64 or
// more gives the largest value.
std::uint64_t to_replay_cell(double value);

// The four cells a replay thread obeys. Written with atomic stores by the
// commands, read with atomic loads by the replay thread.
struct ReplayCells {
  // All bits set in `seek_x100`: no seek is pending.
  static constexpr std::uint64_t kNoSeek = std::numeric_limits<std::uint64_t>::max();

  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  std::atomic<std::uint64_t> speed_x100{100};  // speed factor × 100
  std::atomic<std::uint64_t> seek_x100{kNoSeek};  // seconds × 100
};

class ReplayHandle {
 public:
  ReplayHandle(std::shared_ptr<ReplayCells> cells, std::thread thread)
      : cells_(std::move(cells)), thread_(std::move(thread)) {}
  ReplayHandle(ReplayHandle&&) = default;
  // The handle replaced is stopped and joined first.
  ReplayHandle& operator=(ReplayHandle&& other) noexcept;
  // A handle dropped while its thread runs stops and joins it, so the thread
  // never outlives the event sink it emits through.
  ~ReplayHandle() { stop(); }

  void set_paused(bool paused) { cells_->paused.store(paused); }
  void set_speed(double factor) { cells_->speed_x100.store(to_replay_cell(factor * 100.0)); }
  // A target whose cell value is all bits set cannot be told from "none" and
  // is thereby ignored.
  void seek(double seconds) { cells_->seek_x100.store(to_replay_cell(seconds * 100.0)); }

  // Sets the stop flag, clears the pause (so a paused replay leaves its pause
  // loop) and returns once the thread has ended. Safe to call again.
  void stop();

  const ReplayCells& cells() const { return *cells_; }

 private:
  std::shared_ptr<ReplayCells> cells_;
  std::thread thread_;
};

}  // namespace brimvale
