#pragma once

#include <cstdint>
#include <string>

namespace brimvale::cloud {

// The current UTC time as ISO 8601 with milliseconds and "Z", the form the
// interface itself writes, so stamped and sent times compare as text too.
std::string now_iso();
std::int64_t now_unix_seconds();

}  // namespace brimvale::cloud
