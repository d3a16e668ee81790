#include "alog/name_text.h"

#include "alog/utf8_chars.h"
#include "core/text_format.h"
#include "core/utf8.h"

namespace brimvale {

namespace {

// Type names that hold placeholders themselves can double a name with every
// round ("{0}" -> "{1}{1}" -> ...); a crafted file must not exhaust memory.
// Real device names are a few dozen bytes.
constexpr std::size_t kMaxResolvedNameBytes = 4096;

// The value of four ASCII characters read as a hexadecimal number, a leading
// "+" allowed before three digits; -1 when they do not read.
long parse_escape_digits(std::string_view digits) {
  std::size_t start = 0;
  if (digits[0] == '+') start = 1;
  long value = 0;
  for (std::size_t i = start; i < digits.size(); ++i) {
    const int d = hex_value(digits[i]);
    if (d < 0) return -1;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

std::string decode_unicode_escapes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\' || i + 1 == text.size() || text[i + 1] != 'u') {
      // A backslash before anything but "u" is written; what follows it is
      // examined afresh.
      out += text[i];
      ++i;
      continue;
    }
    // Take up to four characters after "\u".
    const std::size_t start = i + 2;
    std::size_t end = start;
    int taken = 0;
    bool all_ascii = true;
    while (taken < 4 && end < text.size()) {
      const Utf8Char c = utf8_char_at(text, end);
      if (c.code >= 0x80) all_ascii = false;
      end += c.length;
      ++taken;
    }
    if (taken == 4 && all_ascii) {
      const long value = parse_escape_digits(text.substr(start, 4));
      if (value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        append_utf8(out, static_cast<char32_t>(value));
        i = end;
        continue;
      }
    }
    out.append(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::string substitute_placeholders(std::string_view name, const std::vector<std::string>& type_names) {
  std::string current(name);
  for (std::size_t i = 0; i < type_names.size(); ++i) {
    const std::string placeholder = "{" + std::to_string(i) + "}";
    if (current.find(placeholder) == std::string::npos) continue;
    std::string next;
    std::size_t from = 0;
    for (std::size_t at = current.find(placeholder); at != std::string::npos;
         at = current.find(placeholder, from)) {
      next.append(current, from, at - from);
      next += type_names[i];
      from = at + placeholder.size();
      if (next.size() > kMaxResolvedNameBytes) return current;
    }
    next.append(current, from, std::string::npos);
    if (next.size() > kMaxResolvedNameBytes) return current;
    current = std::move(next);
  }
  return current;
}

}  // namespace brimvale
