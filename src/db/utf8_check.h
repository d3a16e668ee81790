#pragma once

#include <string_view>

namespace brimvale {

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool is_well_formed_utf8(std::string_view text);

}  // namespace brimvale
