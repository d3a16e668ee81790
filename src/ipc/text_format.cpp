/*
 * Renders doubles, strings and raw bytes as text for JSON and for readable messages. Both number
 * formatters reduce a value to its shortest round-trip digits and a decimal exponent, then place
 * the point by their own rules; only the JSON one may switch to exponent form. The string
 * functions share one UTF-8 decoder, where length 0 marks an invalid sequence, and put U+FFFD in
 * place of the bytes it refuses.
 */
#include "ipc/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace brimvale {
namespace {

// Shortest digits and decimal exponent: v = 0.d1d2...dn * 10^point.
struct Digits {
  bool negative = false;
  std::string digits;
  int point = 0;
};

// Expects a finite value. 1234.5 prints as "1.2345e+03", giving digits "12345" and point 4: the
// printed exponent counts from after the first digit, point from before it.
Digits shortest_digits(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);
  Digits d;
  if (!s.empty() && s[0] == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  auto e = s.find('e');
  std::string_view mant = s.substr(0, e);
  int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  for (char c : mant)
    if (c != '.') d.digits.push_back(c);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.point = exp + 1;
  return d;
}

}  // namespace

std::string format_json_number(double v) {
  // Zero compares equal to negative zero, so signbit has to choose between the two texts.
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  Digits d = shortest_digits(v);
  const int n = static_cast<int>(d.digits.size());
  const int kk = d.point;
  // Number of zeros between the last digit and the decimal point: 1200 has digits "12" and point
  // 4, so k is 2 and the result is "1200.0".
  const int k = kk - n;
  std::string out = d.negative ? "-" : "";
  if (k >= 0 && kk <= 16) {
    out += d.digits;
    out.append(k, '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out += d.digits.substr(0, kk);
    out += '.';
    out += d.digits.substr(kk);
  } else if (kk > -5 && kk <= 0) {
    // 0.00001 has point -4, so four zeros precede its digit; 0.000001 has point -5 and becomes
    // "1e-6" below.
    out += "0.";
    out.append(-kk, '0');
    out += d.digits;
  } else {
    // 1e15 still prints in full, but 1e16 has point 17 and comes out here as "1e16", without a
    // plus sign.
    out += d.digits[0];
    if (n > 1) {
      out += '.';
      out += d.digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

std::string format_display_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  if (v == 0) return std::signbit(v) ? "-0.0" : "0.0";
  // The shortest digits written out in full: 2^64 is "18446744073709552000.0",
  // not its exact "18446744073709551616.0".
  const Digits d = shortest_digits(v);
  const int n = static_cast<int>(d.digits.size());
  std::string out = d.negative ? "-" : "";
  if (d.point <= 0) {
    out += "0.";
    out.append(-d.point, '0');
    out += d.digits;
  } else if (d.point >= n) {
    out += d.digits;
    out.append(d.point - n, '0');
    out += ".0";
  } else {
    out += d.digits.substr(0, d.point);
    out += '.';
    out += d.digits.substr(d.point);
  }
  return out;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when invalid.
size_t utf8_length(std::string_view s, size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len;
  char32_t min;
  if (b0 < 0x80) { cp = b0; return 1; }
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
  // inside s.
  if (i + len > s.size()) return 0;
  for (size_t j = 1; j < len; ++j) {
    const auto b = static_cast<unsigned char>(s[i + j]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF: the bytes C0 80 decode to 0,
  // below the two-byte minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string to_valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t len = utf8_length(text, i, cp);
    if (len == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a truncated E2 82 yields two replacements, and decoding
      // resumes at the very next byte.
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      char32_t cp;
      size_t len = utf8_length(text, i, cp);
      if (len == 0) {
        out += kReplacement;
        ++i;
      } else {
        out.append(text.substr(i, len));
        i += len;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

std::string debug_quote(std::string_view raw) {
  // With invalid bytes already replaced, utf8_length below cannot return 0, which would leave i
  // unmoved and the loop endless.
  const std::string text = to_valid_utf8(raw);
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t len = utf8_length(text, i, cp);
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
          out.append(text, i, len);
        }
    }
    i += len;
  }
  out += '"';
  return out;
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
    // The cast prevents sign extension: where char is signed, the byte FF would otherwise be
    // passed as -1.
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(bytes[i]));
    out += buf;
  }
  out += ']';
  return out;
}

}  // namespace brimvale
