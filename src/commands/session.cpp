#include "commands/session.h"

// Placeholder bodies: replaced as each command group is built.
namespace brimvale {

Result<std::string> session_start_command(StartSessionRequest, DatabaseState&) {
  return AppError(AppError::Kind::Database, "session_start is not available yet");
}

Result<std::string> session_stop_command(StopSessionRequest, DatabaseState&) {
  return AppError(AppError::Kind::Database, "session_stop is not available yet");
}

Result<std::string> session_mark_event_command(MarkEventRequest, DatabaseState&) {
  return AppError(AppError::Kind::Database, "session_mark_event is not available yet");
}

Result<std::string> session_delete_command(std::string, DatabaseState&) {
  return AppError(AppError::Kind::Database, "session_delete is not available yet");
}

}  // namespace brimvale
