/*
 * Turns host text as typed into a bare host: normalize_host first narrows a view over the text,
 * copying nothing, and makes its own string only at the end.
 */
#include "serial/connect_host.h"

#include "core/utf8.h"

namespace brimvale {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

// The result is a view into the caller's text, so it is valid only as long as that text.
std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  // An invalid byte reads as U+FFFD, one non-space unit.
  while (begin < text.size()) {
    const Utf8Char c = utf8_char_at(text, begin);
    if (!is_white_space(c.code)) break;
    begin += c.length;
  }
  // Starting at begin makes all-white text give an empty view.
  std::size_t end = begin;
  // Scan forwards, remembering where the last non-space sequence ended.
  for (std::size_t i = begin; i < text.size();) {
    const Utf8Char c = utf8_char_at(text, i);
    i += c.length;
    if (!is_white_space(c.code)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string normalize_host(std::string_view text) {
  std::string_view host = trim_unicode_whitespace(text);
  constexpr std::string_view kHttps = "https://";
  constexpr std::string_view kHttp = "http://";
  if (host.substr(0, kHttps.size()) == kHttps) host.remove_prefix(kHttps.size());
  if (host.substr(0, kHttp.size()) == kHttp) host.remove_prefix(kHttp.size());
  while (!host.empty() && host.back() == '/') host.remove_suffix(1);
  return std::string(host);
}

}  // namespace brimvale
