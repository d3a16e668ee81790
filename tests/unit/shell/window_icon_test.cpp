/*
 * Samples a few pixels of the default icon's RGBA bytes to check background, letter and dot
 * colours, then checks that every pixel is opaque.
 */
#include "shell/window_icon.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

struct Rgba {
  int r, g, b, a;
};

Rgba pixel(const std::vector<std::uint8_t>& icon, int x, int y) {
  // Rows run one after another, four bytes per pixel: at width 32, (10, 16) starts at byte 2088.
  const std::size_t i = (static_cast<std::size_t>(y) * kWindowIconSize + x) * 4;
  return {icon[i], icon[i + 1], icon[i + 2], icon[i + 3]};
}

TEST(WindowIcon, MarkOnADarkSquare) {
  const auto icon = default_window_icon_rgba();
  // Stops the test here on a wrong size, before the unchecked indexing below.
  ASSERT_EQ(icon.size(), 4096u);
  for (auto [x, y] : {std::pair{0, 0}, {31, 31}, {0, 31}, {31, 16}}) {
    const Rgba p = pixel(icon, x, y);
    EXPECT_EQ(p.r, 0x11);
    EXPECT_EQ(p.g, 0x11);
    EXPECT_EQ(p.b, 0x11);
  }
  for (int i = 3; i < 4096; i += 4) ASSERT_EQ(icon[i], 0xFF);
  const Rgba stem = pixel(icon, 10, 16);  // the letter's stem
  EXPECT_GT(stem.r, 0xC0);
  EXPECT_GT(stem.b, 0xC0);
  const Rgba dot = pixel(icon, 24, 6);  // the orange dot
  EXPECT_GT(dot.r, 0xC0);
  EXPECT_LT(dot.b, 0x40);
}

}  // namespace
}  // namespace brimvale
