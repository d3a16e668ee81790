#pragma once
// The dispatcher of the back end's 30 commands. A call's arguments are taken
// in the table's order (managed objects by type, the application handle,
// value arguments by key); the first that fails answers the call and the
// body does not run. Names match exactly: no prefix, alias or case folding.

#include <optional>
#include <span>
#include <string_view>

#include "ipc/call_outcome.h"

namespace brimvale {

class AppHandle;
class ManagedObjects;
struct CallArgs;

// The 30 names in table order.
std::span<const std::string_view> command_names();

// Runs the call on the calling thread (the call's task) and answers its
// outcome: the body's JSON, or a rejection (argument, managed-object or
// AppError text). nullopt when command is none of the 30.
// Whether command only reads memory, so it may be answered on the
// transport's thread without a hand-off: ai_model_status. Never a db_*
// command (it may wait seconds for the database), nor serial_* or replay_*
// (they wait for a device or a replay thread), nor a file import or export.
bool command_never_blocks(std::string_view command);

std::optional<CallOutcome> invoke_handler(std::string_view command, const CallArgs& args, const AppHandle& app,
                                          const ManagedObjects& managed);

}  // namespace brimvale
