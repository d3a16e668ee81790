#pragma once
// Reading a call message and writing its reply envelope.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ipc/call_outcome.h"

namespace brimvale {

// Deeper nesting is refused before parsing: every later walk over the value
// (decoding, writing it back) recurses, and must not run out of stack.
inline constexpr int kMaxMessageNesting = 512;

struct CallMessage {
  std::string id_json = "null";  // the id as sent, as JSON text; "null" when absent
  std::string command;
  nlohmann::json args = nlohmann::json::object();  // absent args: no parameters
  std::string error;  // set when the message is malformed; the rest may be partly filled
  bool ok() const { return error.empty(); }
};

CallMessage parse_call_message(std::string_view message);

// {"id":<id>,"ok":true,"value":<json>} or {"id":<id>,"ok":false,"error":<json>}
std::string reply_envelope(std::string_view id_json, CallOutcome outcome);

}  // namespace brimvale
