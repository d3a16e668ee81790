#pragma once
// Character-level helpers over UTF-8 text. The roast-log converters are
// defined on characters, not bytes: a word's neighbour is the whole character
// before or after it, whatever its length in bytes.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimvale {

// The character starting at byte pos and its length in bytes. A byte that
// starts no valid sequence reads as U+FFFD of length 1, so a walk over any
// bytes always advances.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t pos);

// The character that ends just before byte pos (pos > 0).
char32_t utf8_char_before(std::string_view text, std::size_t pos);

void append_utf8(std::string& out, char32_t code);

// Whether the bytes are UTF-8 throughout (no overlong forms, surrogates or
// values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Alphabetic or numeric in the Unicode sense, or "_".
bool is_word_character(char32_t code);

bool is_hex_digit(char c);
int hex_value(char c);

}  // namespace brimvale
