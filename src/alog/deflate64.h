#pragma once
// An inflater for Deflate64 ("enhanced deflate", ZIP method 9): deflate
// (RFC 1951) with a 64 KiB window, length code 285 meaning 3 plus 16 extra
// bits, and distance codes 30 and 31 (32769 and 49153 plus 14 extra bits).
// zlib reads none of these, so method 9 needs its own decoder.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brimvale {

// Inflates one raw Deflate64 stream. Output beyond max_output bytes is an
// error, so a crafted stream cannot exhaust memory. The error's message is
// the reason alone.
Result<std::string> inflate_deflate64(std::string_view input, std::size_t max_output);

}  // namespace brimvale
