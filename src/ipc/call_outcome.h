#pragma once
// CallOutcome: the answer to one call, as JSON text: the value when ok, else
// the rejection value (normally a JSON string).

#include <string>
#include <string_view>
#include <utility>

#include "ipc/json_writer.h"

namespace brimvale {

struct CallOutcome {
  bool ok = false;
  std::string json;

  static CallOutcome value(std::string json) { return {true, std::move(json)}; }
  // A rejection holding text as one JSON string.
  static CallOutcome error_text(std::string_view text) {
    JsonWriter w;
    w.value(text);
    return {false, w.take()};
  }
};

}  // namespace brimvale
