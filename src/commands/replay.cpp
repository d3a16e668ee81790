/*
 * Replaces and steers the single replay held in ReplayState. A start drops the old replay, parses
 * the file, spawns the replay thread and stores its handle; the other commands act on the stored
 * handle under the same lock. Start holds that lock only for the drop and the store, so other
 * replay commands can run while it parses. A poisoned lock turns any of these calls into an error.
 */
#include "commands/replay.h"

#include <optional>
#include <string>
#include <utility>

#include "alog/alog_reader.h"
#include "ipc/result_writers.h"
#include "serial/replay_engine.h"
#include "serial/replay_state.h"

namespace brimvale {
namespace {

AppError lock_error() {
  return AppError::serial("Lock error: " + std::string(kLockPoisonedMessage));
}

ReplayLoadResult load_result_of(const ImportResult& r) {
  ReplayLoadResult out;
  out.success = true;
  out.pointCount = r.curve_points.size();
  // Without a total_roast_time the last point's timestamp stands in: points at 0, 1.5 and 3 give
  // 3. back() needs at least one point, which the start command checks before it calls this.
  out.totalTime = r.total_roast_time ? *r.total_roast_time : r.curve_points.back().timestamp;
  out.name = r.name;
  out.controlEvents = r.control_events;
  out.chargeBt = r.charge_bt;
  out.chargeEt = r.charge_et;
  out.turningPointTime = r.turning_point_time;
  out.tpBt = r.tp_bt;
  out.dryEndTime = r.dry_end_time;
  out.dryEndBt = r.dry_end_bt;
  out.firstCrackTime = r.first_crack_time;
  out.fcBt = r.fc_bt;
  out.dropTime = r.drop_time;
  out.dropBt = r.drop_bt;
  return out;
}

// Runs step on the held replay, if any, under the lock.
template <class Step>
Result<std::string> with_held_replay(ReplayState& state, Step step) {
  auto guard = state.replay.lock();
  if (guard.poisoned()) return lock_error();
  // Holding no replay is not an error: step is skipped and the answer is still null.
  if (guard->has_value()) step(**guard);
  return std::string("null");
}

}  // namespace

Result<std::string> replay_start_command(AppHandle app, ReplayState& state, ReplayStartRequest request) {
  {
    auto guard = state.replay.lock();
    if (guard.poisoned()) return lock_error();
    // The old replay ends before the new file is read, silently.
    guard->reset();
  }

  // A failure from here on does not bring the old replay back, since it was dropped above.
  Result<ImportResult> loaded = parse_on_blocking_pool(request.path);
  if (!loaded) return std::move(loaded).error();
  ImportResult& recording = loaded.value();
  if (recording.curve_points.empty()) return AppError::import("No data points in .alog file");

  // Built before the spawn, which moves the curve points away; the count and the last timestamp
  // are read from them here.
  const ReplayLoadResult answer = load_result_of(recording);
  Result<ReplayHandle> started = spawn_replay_thread(std::move(app), std::move(recording.curve_points),
                                                     recording.control_events, request.speed);
  if (!started) return std::move(started).error();

  {
    auto guard = state.replay.lock();
    if (guard.poisoned()) return lock_error();  // the new handle stops as it goes out of scope
    // A start that finished in between stored its replay: this one replaces it.
    *guard = std::move(started).value();
  }
  return serialize_replay_load_result(answer);
}

Result<std::string> replay_stop_command(ReplayState& state) {
  auto guard = state.replay.lock();
  if (guard.poisoned()) return lock_error();
  guard->reset();  // stops and joins the thread
  return std::string("null");
}

Result<std::string> replay_set_speed_command(ReplayState& state, double speed) {
  return with_held_replay(state, [speed](ReplayHandle& h) { h.set_speed(speed); });
}

Result<std::string> replay_pause_command(ReplayState& state, bool paused) {
  return with_held_replay(state, [paused](ReplayHandle& h) { h.set_paused(paused); });
}

Result<std::string> replay_seek_command(ReplayState& state, double timestamp) {
  return with_held_replay(state, [timestamp](ReplayHandle& h) { h.seek(timestamp); });
}

}  // namespace brimvale
