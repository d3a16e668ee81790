#pragma once
// The host text of the device commands as the operator typed it, made into a
// bare host: surrounding white space, one "https://", then one "http://"
// (case-sensitive) and every trailing "/" removed. An empty result stays
// empty and fails later, at address resolution.

#include <string>
#include <string_view>

namespace brimvale {

std::string normalize_host(std::string_view text);

// Removes Unicode white space (as UTF-8) from both ends.
std::string_view trim_unicode_whitespace(std::string_view text);

}  // namespace brimvale
