#include "commands/replay.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> replay_start_command(AppHandle, ReplayState&, ReplayStartRequest) {
  return AppError(AppError::Kind::Serial, "replay_start is not available yet");
}

Result<std::string> replay_stop_command(ReplayState&) {
  return AppError(AppError::Kind::Serial, "replay_stop is not available yet");
}

Result<std::string> replay_set_speed_command(ReplayState&, double) {
  return AppError(AppError::Kind::Serial, "replay_set_speed is not available yet");
}

Result<std::string> replay_pause_command(ReplayState&, bool) {
  return AppError(AppError::Kind::Serial, "replay_pause is not available yet");
}

Result<std::string> replay_seek_command(ReplayState&, double) {
  return AppError(AppError::Kind::Serial, "replay_seek is not available yet");
}

}  // namespace brimvale
