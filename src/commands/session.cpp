/*
 * Runs each session command by handing the request and database to the session functions, then
 * turning the outcome into JSON text or passing the AppError on unchanged. Start and stop also
 * supply the system clock; marking an event and deleting do not.
 */
#include "commands/session.h"

#include "db/session_clock.h"
#include "db/sessions.h"
#include "ipc/result_writers.h"

namespace brimvale {

Result<std::string> session_start_command(StartSessionRequest request, DatabaseState& db) {
  auto response = start_session(db, request, system_session_clock());
  if (!response) return std::move(response).error();
  return serialize_start_session_response(*response);
}

Result<std::string> session_stop_command(StopSessionRequest request, DatabaseState& db) {
  if (auto done = stop_session(db, request, system_session_clock()); !done) return std::move(done).error();
  // The JSON literal null, as success carries no data.
  return std::string("null");
}

Result<std::string> session_mark_event_command(MarkEventRequest request, DatabaseState& db) {
  if (auto done = mark_session_event(db, request); !done) return std::move(done).error();
  return std::string("null");
}

Result<std::string> session_delete_command(std::string session_id, DatabaseState& db) {
  if (auto done = delete_session(db, session_id); !done) return std::move(done).error();
  return std::string("null");
}

}  // namespace brimvale
