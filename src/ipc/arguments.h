#pragma once
// Reading a command's value arguments from the call's JSON object, with the
// exact failure texts the page receives:
//   "invalid args `<key>` for command `<cmd>`: <inner text>".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ipc/request_records.h"

namespace brimvale {

// The arguments of one call: a JSON value (normally an object), or raw bytes.
struct CallArgs {
  bool bytes_payload = false;
  nlohmann::json json;
};

template <class T>
struct Decoded {
  std::optional<T> value;
  std::string error;  // the whole rejection text when value is empty
  bool ok() const { return value.has_value(); }
};

// Specialised for every request record, std::vector<ExecuteRequest>
// (`statements`), std::string (`sessionId`), double (`speed`, `timestamp`)
// and bool (`paused`).
template <class T>
Decoded<T> read_arg(std::string_view command, std::string_view key, const CallArgs& args);

}  // namespace brimvale
