#pragma once
// The default window icon: the product mark (the name's initial as one white
// stroke on a #111111 square, an orange dot at its upper right) rasterised
// at 32 × 32, 8-bit RGBA, rows top to bottom (4,096 bytes).

#include <cstdint>
#include <vector>

namespace brimvale {

inline constexpr int kWindowIconSize = 32;

std::vector<std::uint8_t> default_window_icon_rgba();

}  // namespace brimvale
