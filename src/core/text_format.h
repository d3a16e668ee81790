#pragma once
// Text forms shared by every message and JSON answer the back end writes.

#include <string>
#include <string_view>

namespace brimvale {

// Shortest round-trip digits as a JSON number: "200.0", "0.1", "1e16", "1e-7".
// Whole values keep ".0". Callers write null for non-finite values.
std::string format_json_number(double v);
// The same, appended to out.
void append_json_number(std::string& out, double v);

// Shortest round-trip digits in fixed notation, whole values with ".0":
// the form numbers take inside message texts ("floating point `5.0`").
std::string format_display_float(double v);

// The text in double quotes with backslash escapes for quote, backslash and
// control characters ("\n", "\t", "\r", "\0", "\u{1b}"): the debug form.
std::string debug_quote(std::string_view text);

// Appends text as a JSON string literal; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// Replaces every invalid UTF-8 sequence with U+FFFD: one for a sequence cut
// short, one for each byte that starts none.
std::string to_valid_utf8(std::string_view text);

// The value of one hex digit (either case), or -1.
int hex_value(char c);

// "0x1F": one byte as two upper-case hex digits.
std::string hex_byte(unsigned char b);
// "[03, 00, 00, 16]": bytes as bracketed upper-case hex pairs.
std::string hex_bytes(std::string_view bytes);

}  // namespace brimvale
