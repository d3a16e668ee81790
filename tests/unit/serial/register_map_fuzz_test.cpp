// Seeded random edits of a register-map text: every parse ends with a map or
// a reader's message, never a crash.

#include <gtest/gtest.h>

#include <random>

#include "serial/register_map.h"

namespace brimvale {
namespace {

TEST(RegisterMapFuzz, ParseNeverFailsUnclearly) {
  const std::string valid =
      R"({"protocol":"modbus","functionCode":3,"unitId":2,"sensors":{"bt":{"enabled":true,"address":1,)"
      R"("dataType":"f32","scale":10,"offset":-2.5,"byteOrder":"LE","unitId":null},"et":[false,"ET",null,2,"u16",1]}})";
  // Drawn from JSON syntax and the map's own words, so that inserts hit the structure as well as
  // the text.
  const std::string alphabet = "{}[]\",:0123456789.-eE truefalsnul\\protocol7s";
  // The fixed seed makes a failing text reproducible, since the standard defines the output
  // sequence of mt19937.
  std::mt19937 rng(99);
  int parsed = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string text = valid;
    for (int edits = rng() % 3 + 1; edits > 0; --edits) {
      // May equal the length: an insert then appends, while erase and overwrite must skip that
      // position.
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = static_cast<char>(rng() % 256);
      }
    }
    auto map = deserialize_register_map(text);
    if (map.ok()) {
      ++parsed;
    } else {
      ASSERT_EQ(map.error().kind(), AppError::Kind::Serialization);
      ASSERT_FALSE(map.error().message().empty());
    }
  }
  // Keeps the test from passing when every text is rejected, which would leave the success path
  // untried.
  EXPECT_GT(parsed, 50);
}

}  // namespace
}  // namespace brimvale
