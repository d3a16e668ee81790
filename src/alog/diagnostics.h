#pragma once
// Diagnostic lines of the roast-log reader on standard error, each written
// whole in one call so that lines of concurrent imports never interleave.

#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

void write_diagnostic(std::string_view line);

// ["a", "b"]: items in debug quotes, the form lists take in diagnostics.
std::string diagnostic_list(const std::vector<std::string>& items);

// A float as a plain message number: shortest digits, no ".0" on whole values.
std::string plain_number(double v);

}  // namespace brimvale
