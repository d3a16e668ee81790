#include "alog/utf8_chars.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "core/utf8.h"

namespace brimvale {

char32_t utf8_char_before(std::string_view text, std::size_t pos) {
  // Step back over at most three continuation bytes to the lead byte; if the
  // bytes found there do not form one character ending at pos, the byte
  // before pos stands alone.
  std::size_t start = pos - 1;
  for (int back = 0; back < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++back) {
    --start;
  }
  const Utf8Char c = utf8_char_at(text, start);
  if (start + c.length == pos) return c.code;
  return utf8_char_at(text, pos - 1).code;
}

namespace {

// glibc's built-in C.UTF-8 locale classifies the whole of Unicode; a locale
// object of our own keeps the answer independent of the process locale.
locale_t unicode_ctype() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return locale;
}

}  // namespace

bool is_word_character(char32_t code) {
  if (code < 0x80) {
    return (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z') ||
           code == '_';
  }
  const locale_t locale = unicode_ctype();
  // Without the locale, count every non-ASCII character as a word character:
  // a literal word glued to one is then left alone rather than rewritten.
  if (locale == static_cast<locale_t>(0)) return true;
  return iswalnum_l(static_cast<wint_t>(code), locale) != 0;
}

}  // namespace brimvale
