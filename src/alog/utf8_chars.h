#pragma once
// Character-level helpers over UTF-8 text. The roast-log converters are
// defined on characters, not bytes: a word's neighbour is the whole character
// before or after it, whatever its length in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimvale {

// The character that ends just before byte pos (pos > 0).
char32_t utf8_char_before(std::string_view text, std::size_t pos);

// Alphabetic or numeric in the Unicode sense, or "_".
bool is_word_character(char32_t code);

}  // namespace brimvale
