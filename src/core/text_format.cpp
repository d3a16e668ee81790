#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace brimvale {
namespace {

// Shortest digits and decimal exponent: v = 0.d1d2...dn * 10^point. Kept on
// the stack: a one-hour reply writes tens of thousands of numbers.
struct Digits {
  bool negative = false;
  char buf[24];
  int n = 0;
  int point = 0;
  std::string_view digits() const { return {buf, static_cast<std::size_t>(n)}; }
};

// Most readings have a few decimals (201.3, 0.25): for |v| < 1e9 a double's
// neighbours lie closer than 1e-6, so at most one decimal with k <= 6
// fraction digits reads back as v, and the first k that gives one gives the
// shortest digits, the same ones the general path finds, with integer work.
bool few_decimal_digits(double v, Digits& d) {
  static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  const double magnitude = std::fabs(v);
  if (!(magnitude < 1e9)) return false;
  for (int k = 0; k <= 6; ++k) {
    // Below 1e15 and within 0.12 of the candidate, so adding a half and
    // truncating rounds to it.
    const auto whole = static_cast<std::uint64_t>(magnitude * kPowers[k] + 0.5);
    if (static_cast<double>(whole) / kPowers[k] != magnitude) continue;
    const auto end = std::to_chars(d.buf, d.buf + sizeof d.buf, whole).ptr;
    d.negative = std::signbit(v);
    d.n = static_cast<int>(end - d.buf);
    d.point = d.n - k;
    while (d.n > 1 && d.buf[d.n - 1] == '0') --d.n;
    return true;
  }
  return false;
}

Digits shortest_digits(double v) {
  Digits d;
  if (few_decimal_digits(v, d)) return d;
  char sci[40];
  const auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
  const char* p = sci;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  for (; p < res.ptr && *p != 'e'; ++p)
    if (*p != '.') d.buf[d.n++] = *p;
  int exp = 0;
  if (p < res.ptr) std::from_chars(p + (p[1] == '+' ? 2 : 1), res.ptr, exp);
  while (d.n > 1 && d.buf[d.n - 1] == '0') --d.n;
  d.point = exp + 1;
  return d;
}

}  // namespace

void append_json_number(std::string& out, double v) {
  if (v == 0) {
    out += std::signbit(v) ? "-0.0" : "0.0";
    return;
  }
  const Digits d = shortest_digits(v);
  const std::string_view digits = d.digits();
  const int n = d.n;
  const int kk = d.point;
  const int k = kk - n;
  if (d.negative) out += '-';
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(k, '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += digits.substr(0, kk);
    out += '.';
    out += digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(-kk, '0');
    out += digits;
  } else {
    out += digits[0];
    if (n > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    char exp[8];
    out.append(exp, std::to_chars(exp, exp + sizeof exp, kk - 1).ptr);
  }
}

std::string format_json_number(double v) {
  std::string out;
  append_json_number(out, v);
  return out;
}

std::string format_display_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  // The shortest digits written out in full: 2^64 is "18446744073709552000.0",
  // not its exact "18446744073709551616.0".
  const Digits d = shortest_digits(v);
  const std::string_view digits = d.digits();
  std::string out = d.negative ? "-" : "";
  if (d.point <= 0) {
    out += "0.";
    out.append(-d.point, '0');
    out += digits;
  } else if (d.point >= d.n) {
    out += digits;
    out.append(d.point - d.n, '0');
    out += ".0";
  } else {
    out += digits.substr(0, d.point);
    out += '.';
    out += digits.substr(d.point);
  }
  return out;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// A byte that does not start a valid sequence: it reads as U+FFFD of length 1.
bool is_invalid_start(std::string_view text, std::size_t pos, const Utf8Char& c) {
  return c.length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// True unless all eight bytes are ASCII that a JSON string holds as it is:
// a control character, '"', '\\' or a byte of a multi-byte sequence needs a
// closer look.
bool word_needs_care(std::uint64_t w) {
  const auto has_zero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (w - kOnes * 0x20) & ~w & kHighs;
  return ((w & kHighs) | below_space | has_zero(w ^ (kOnes * '"')) | has_zero(w ^ (kOnes * '\\'))) != 0;
}

void append_json_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
}

}  // namespace

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_char_at(text, i);
    if (is_invalid_start(text, i, c)) {
      out += kReplacement;
      i += utf8_invalid_length(text, i);
    } else {
      out.append(text, i, c.length);
      i += c.length;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Plain runs are copied whole and skipped eight bytes at a time: a
  // recording's data-point column is hundreds of kilobytes.
  std::size_t run_start = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (n - i >= 8) {
      std::uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (word_needs_care(w)) break;
      i += 8;
    }
    if (i == n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char ch = utf8_char_at(text, i);
      if (!is_invalid_start(text, i, ch)) {
        i += ch.length;
        continue;
      }
      out.append(text, run_start, i - run_start);
      out += kReplacement;
    } else if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    } else {
      out.append(text, run_start, i - run_start);
      append_json_escape(out, c);
    }
    ++i;
    run_start = i;
  }
  out.append(text, run_start, n - run_start);
  out += '"';
}

std::string debug_quote(std::string_view raw) {
  const std::string text = to_valid_utf8(raw);
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const Utf8Char c = utf8_char_at(text, i);
    const char32_t cp = c.code;
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(text, i, c.length);
        }
    }
    i += c.length;
  }
  out += '"';
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_byte(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

std::string hex_bytes(std::string_view bytes) {
  std::string out = "[";
  char buf[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  out += ']';
  return out;
}

}  // namespace brimvale
