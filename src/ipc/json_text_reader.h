#pragma once
// Reading JSON text (RFC 8259) into a value, with the reason as a plain text
// on failure: call messages from the page, roast logs read and written.
//
// Our own reader, because reading decides how fast a roast log imports and a
// long roast saves: nlohmann's reader takes several times longer on an hour
// of samples, and some twenty times longer on a long string. It
// yields the same value kinds as nlohmann's: unsigned for non-negative
// integers, signed for negative ones, floating point for numbers with a
// fraction or exponent or beyond 64 bits, and the last of duplicate keys.

#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace brimvale {

// Roast logs nest four levels deep; the limit keeps a crafted file from
// exhausting the stack of the (recursive) value teardown.
constexpr int kMaxJsonNesting = 1000;

// The value, or an error whose message is the reason alone, e.g.
// "invalid value at line 1, column 3".
Result<nlohmann::json> read_json_text(std::string_view text);

}  // namespace brimvale
