#pragma once
// Bodies of the roast-session commands. Each answers its JSON text.

#include <string>

#include "core/result.h"
#include "ipc/request_records.h"

namespace brimvale {

class DatabaseState;

Result<std::string> session_start_command(StartSessionRequest request, DatabaseState& db);
Result<std::string> session_stop_command(StopSessionRequest request, DatabaseState& db);
Result<std::string> session_mark_event_command(MarkEventRequest request, DatabaseState& db);
Result<std::string> session_delete_command(std::string session_id, DatabaseState& db);

}  // namespace brimvale
