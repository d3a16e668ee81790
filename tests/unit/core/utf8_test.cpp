/*
 * Checks that is_valid_utf8 accepts well-formed text, including empty text and embedded NUL bytes,
 * and refuses malformed sequences wherever they stand.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace brimvale {
namespace {

TEST(IsValidUtf8, AcceptsWellFormedAndRefusesTheRest) {
  struct Case {
    std::string text;
    bool valid;
  };
  // Two full eight-byte words. A bad byte appended to it lies after both words, while the one at
  // index 9 lies inside the second.
  const std::string ascii16 = "abcdefghijklmnop";
  const Case cases[] = {
      {"", true},
      {ascii16, true},
      {"caf\xC3\xA9 \xE2\x98\x95 \xF0\x9F\x94\xA5", true},
      {std::string("nul\0inside", 10), true},
      {"\xFF", false},
      {ascii16 + "\xFF", false},               // past the eight-byte fast path
      {ascii16.substr(0, 9) + "\x80" + ascii16, false},
      {"\xC3", false},                         // cut short
      {"\xC0\xAF", false},                     // overlong
      {"\xED\xA0\x80", false},                 // surrogate
      {"\xF4\x90\x80\x80", false},             // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_utf8(c.text), c.valid);
  }
}

}  // namespace
}  // namespace brimvale
