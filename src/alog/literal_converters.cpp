#include "alog/literal_converters.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "alog/utf8_chars.h"
#include "core/text_format.h"
#include "core/utf8.h"

namespace brimvale {

namespace {

bool word_ends_at(std::string_view text, std::size_t end) {
  return end >= text.size() || !is_word_character(utf8_char_at(text, end).code);
}

void append_u_escape(std::string& out, std::uint32_t unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
  out += buf;
}

// Reads `count` hex digits at pos; -1 when they are not all there.
std::int64_t read_hex(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return -1;
  std::int64_t value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const int digit = hex_value(text[pos + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// One Python escape sequence starting at the backslash at pos (pos + 1 is
// inside the text). Writes its JSON form and returns the position after it.
std::size_t convert_escape(std::string_view text, std::size_t pos, std::string& out) {
  const char e = text[pos + 1];
  switch (e) {
    case '\'':
      out += '\'';
      return pos + 2;
    // Escapes that mean the same in both languages, \u included (the JSON
    // reader checks its digits and joins surrogate pairs). \/ is JSON-only
    // and kept for JSON-syntax logs; repr() never writes it.
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': case 'u':
      out += '\\';
      out += e;
      return pos + 2;
    case 'a':
      append_u_escape(out, 0x07);
      return pos + 2;
    case 'v':
      append_u_escape(out, 0x0B);
      return pos + 2;
    case '\n':  // line continuation
      return pos + 2;
    case 'x': {
      const std::int64_t value = read_hex(text, pos + 2, 2);
      if (value < 0) break;
      append_u_escape(out, static_cast<std::uint32_t>(value));
      return pos + 4;
    }
    case 'U': {
      const std::int64_t value = read_hex(text, pos + 2, 8);
      if (value < 0 || value > 0x10FFFF) break;
      if (value < 0x10000) {
        append_u_escape(out, static_cast<std::uint32_t>(value));
      } else {
        const auto v = static_cast<std::uint32_t>(value - 0x10000);
        append_u_escape(out, 0xD800 + (v >> 10));
        append_u_escape(out, 0xDC00 + (v & 0x3FF));
      }
      return pos + 10;
    }
    case 'N':  // named escapes: left for the JSON reader to reject
      break;
    default:
      if (e >= '0' && e <= '7') {
        std::uint32_t value = 0;
        std::size_t end = pos + 1;
        while (end < text.size() && end < pos + 4 && text[end] >= '0' && text[end] <= '7') {
          value = value * 8 + static_cast<std::uint32_t>(text[end] - '0');
          ++end;
        }
        append_u_escape(out, value);
        return end;
      }
      // Python keeps the backslash of an escape it does not know.
      out += "\\\\";
      return pos + 1;
  }
  out += '\\';
  out += e;
  return pos + 2;
}

// A Python string opening with the quote at pos; returns the position after
// its closing quote (the end of the text when it is unterminated).
std::size_t convert_python_string(std::string_view text, std::size_t pos, std::string& out) {
  const char quote = text[pos];
  out += '"';
  std::size_t i = pos + 1;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && text[run] != quote && text[run] != '\\' && text[run] != '"') ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == quote) {
      out += '"';
      return i + 1;
    }
    if (c == '"') {  // only inside a single-quoted string
      out += "\\\"";
      ++i;
    } else if (i + 1 == text.size()) {  // a backslash ending the text
      out += '\\';
      ++i;
    } else {
      i = convert_escape(text, i, out);
    }
  }
  out += '"';
  return i;
}

struct LiteralWord {
  std::string_view from;
  std::string_view to;
};

// The word at pos whose first letter is c, when c starts one.
const LiteralWord* literal_word(char c, bool python_side) {
  static constexpr LiteralWord python_words[] = {{"True", "true"}, {"False", "false"}, {"None", "null"}};
  static constexpr LiteralWord json_words[] = {{"true", "True"}, {"false", "False"}, {"null", "None"}};
  const LiteralWord* words = python_side ? python_words : json_words;
  for (int k = 0; k < 3; ++k) {
    if (words[k].from[0] == c) return &words[k];
  }
  return nullptr;
}

}  // namespace

std::string python_literal_to_json(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  // The bytes that can start a string or a literal word; everything else
  // is copied in runs.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {'\'', '"', 'T', 'F', 'N'}) special[c] = true;
    return special;
  }();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && !kSpecial[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.substr(i, run - i));
    i = run;
    if (i >= text.size()) break;
    const char c = text[i];
    if (c == '\'' || c == '"') {
      i = convert_python_string(text, i, out);
      continue;
    }
    // The character before the word is not examined on this side.
    const LiteralWord* word = literal_word(c, true);
    if (text.substr(i, word->from.size()) == word->from && word_ends_at(text, i + word->from.size())) {
      out += word->to;
      i += word->from.size();
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string json_to_python_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      out += '\'';
      ++i;
      bool closed = false;
      while (i < text.size() && !closed) {
        const char s = text[i];
        if (s == '\'') {
          out += "\\'";
          ++i;
        } else if (s == '\\') {
          if (i + 1 == text.size()) {
            out += '\\';
            ++i;
          } else if (text[i + 1] == '"') {
            out += '"';
            i += 2;
          } else {
            out += '\\';
            out += text[i + 1];
            i += 2;
          }
        } else if (s == '"') {
          out += '\'';
          ++i;
          closed = true;
        } else {
          out += s;
          ++i;
        }
      }
      if (!closed) out += '\'';
      continue;
    }
    const LiteralWord* word = literal_word(c, false);
    if (word != nullptr && text.substr(i, word->from.size()) == word->from &&
        word_ends_at(text, i + word->from.size())) {
      const char32_t before = i == 0 ? U' ' : utf8_char_before(text, i);
      if (before != U'\'' && !is_word_character(before)) {
        out += word->to;
        i += word->from.size();
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace brimvale
