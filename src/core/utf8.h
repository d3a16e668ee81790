#pragma once
// Decoding and checking UTF-8. Every layer that takes text from outside
// (requests, roast logs, database rows) checks it here.

#include <cstddef>
#include <string>
#include <string_view>

namespace brimvale {

// The character starting at byte pos and its length in bytes. A byte that
// starts no valid sequence (overlong form, surrogate, value above U+10FFFF,
// cut short) reads as U+FFFD of length 1, so a walk over any bytes always
// advances.
struct Utf8Char {
  char32_t code = 0;
  std::size_t length = 0;
};
Utf8Char utf8_char_at(std::string_view text, std::size_t pos);

// Where utf8_char_at finds no character: the length of the bytes that one
// U+FFFD stands for, the longest start of a well-formed sequence (at least
// 1), so a sequence cut short counts once, not once per byte.
std::size_t utf8_invalid_length(std::string_view text, std::size_t pos);

// Whether the bytes are UTF-8 throughout. Plain ASCII is skipped eight bytes
// at a time: roast logs and data-point columns run to hundreds of kilobytes.
bool is_valid_utf8(std::string_view text);

// code as one UTF-8 sequence.
void append_utf8(std::string& out, char32_t code);

}  // namespace brimvale
