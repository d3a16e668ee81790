#include "common/bounded_json.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

std::string nested(std::size_t levels, std::string_view open = "[", std::string_view close = "]") {
  std::string text;
  for (std::size_t i = 0; i < levels; ++i) text += open;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(BoundedJson, RefusesMalformedAndTooDeepInputWithoutBuildingIt) {
  const std::pair<std::string, bool> cases[] = {
      {nested(max_json_depth), true},
      {nested(max_json_depth + 1), false},
      {"{\"a\":" + nested(max_json_depth - 1) + "}", true},
      {"{\"a\":" + nested(max_json_depth) + "}", false},
      {nested(100000), false},  // a few hundred KiB, well under the body cap
      {nested(100000, "{\"a\":", "}"), false},
      {"[1, 2", false},
      {"", false},
      {"\"text\"", true},
  };
  for (const auto& [text, accepted] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(is_bounded_json(text), accepted);
    EXPECT_EQ(parse_bounded_json<nlohmann::json>(text).is_discarded(), !accepted);
    EXPECT_EQ(parse_bounded_json<nlohmann::ordered_json>(text).is_discarded(), !accepted);
  }
}

TEST(BoundedJson, SiblingsDoNotAddUp) {
  std::string wide = "[";
  for (int i = 0; i < 1000; ++i) wide += (i ? "," : "") + nested(max_json_depth - 1);
  wide += "]";
  EXPECT_TRUE(is_bounded_json(wide));
}

}  // namespace
}  // namespace brimvale::cloud
