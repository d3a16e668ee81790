#pragma once
// Reading JSON text into a value for the roast-log reader and writer, with
// the reader's message as a plain text on failure.

#include <string_view>

#include <nlohmann/json.hpp>

#include "app/result.h"

namespace brimvale {

// Roast logs nest four levels deep; the limit keeps a crafted file from
// exhausting the stack of the (recursive) value construction and teardown.
constexpr int kMaxJsonNesting = 1000;

// The value, or an error whose message is the reader's text alone, e.g.
// "parse error at line 1, column 3: syntax error while parsing value ...".
Result<nlohmann::json> read_json_text(std::string_view text);

}  // namespace brimvale
