#pragma once
// The roast-session operations behind session_start, session_stop,
// session_mark_event and session_delete. Each holds the DatabaseState lock for
// all of its SQL; clock readings and input checks come before the lock.
//
// A session row's life:
//   start_session   -> row exists; start_time = created_at = updated_at, end_time NULL
//   (the page writes the recording's JSON columns through the generic commands)
//   stop_session    -> end_time = updated_at = the stop's time; results written
//   delete_session  -> row gone, with its setpoints; profiles lose the reference
// Each operation is one statement on its own (no transaction): a failure
// leaves the row as the previous operation left it.
// Failures are Database errors whose text is the engine error text, or one of
// the texts named below.

#include <string_view>

#include "core/result.h"
#include "ipc/request_records.h"
#include "ipc/result_records.h"

namespace brimvale {

class DatabaseState;
class SessionClock;

// Inserts the session row with an id and start time from one clock reading,
// and snapshots the bean, profile and roaster names (NULL when a look-up finds
// nothing or fails). Failures: "second time provided was later than self"
// (clock before 1970), "`{key}` is not valid UTF-8", "`{key}` is not a finite
// number", or the INSERT's engine error text.
Result<StartSessionResponse> start_session(DatabaseState& db, const StartSessionRequest& request,
                                           const SessionClock& clock);

// Writes the roast's results into the row; absent fields write NULL except
// `name` and `chargeTemp`, which keep the stored value. An id without a row
// changes nothing and succeeds.
Result<void> stop_session(DatabaseState& db, const StopSessionRequest& request, const SessionClock& clock);

// The eleven accepted event names, compared exactly.
bool is_session_event_type(std::string_view event);

// Appends {"type","time","bt","et","auto"} to the session's events_json list
// in one statement (bt is `bt`, else `temperature`). Failures:
// "Unknown event type: {}" before any SQL, "Session not found: {}",
// "events_json of session {} is not a JSON array", or the engine error text.
Result<void> mark_session_event(DatabaseState& db, const MarkEventRequest& request);

// Deletes the session's setpoint rows (a failure there is ignored) and the
// session row; foreign keys cascade the rest. An id without a row succeeds.
Result<void> delete_session(DatabaseState& db, std::string_view session_id);

}  // namespace brimvale
