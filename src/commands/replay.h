#pragma once
// Bodies of the replay commands. Each answers its JSON text.

#include <string>

#include "core/app_handle.h"
#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

class ReplayState;

Result<std::string> replay_start_command(AppHandle app, ReplayState& state, ReplayStartRequest request);
Result<std::string> replay_stop_command(ReplayState& state);
Result<std::string> replay_set_speed_command(ReplayState& state, double speed);
Result<std::string> replay_pause_command(ReplayState& state, bool paused);
Result<std::string> replay_seek_command(ReplayState& state, double timestamp);

}  // namespace brimvale
