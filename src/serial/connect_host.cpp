#include "serial/connect_host.h"

#include <cstdint>

namespace brimvale {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting at text[i] and its code point; an
// invalid byte counts as one non-space unit.
std::size_t decode_at(std::string_view text, std::size_t i, char32_t& c) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > text.size()) {
    c = 0xFFFD;
    return 1;
  }
  c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  return len;
}

}  // namespace

std::string_view trim_unicode_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t c;
    const std::size_t len = decode_at(text, begin, c);
    if (!is_white_space(c)) break;
    begin += len;
  }
  std::size_t end = begin;
  // Scan forwards, remembering where the last non-space sequence ended.
  for (std::size_t i = begin; i < text.size();) {
    char32_t c;
    const std::size_t len = decode_at(text, i, c);
    i += len;
    if (!is_white_space(c)) end = i;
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
