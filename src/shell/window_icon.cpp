#include "shell/window_icon.h"

#include <algorithm>
#include <cmath>

namespace brimvale {
namespace {

// The mark is drawn in a 160 × 160 box; every length below is in its units.
constexpr double kBox = 160.0;
constexpr double kStrokeHalfWidth = 6.0;  // stroke width 12

struct Point {
  double x, y;
};

double distance_to_segment(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Distance to the right half of a circle (a bowl of the letter).
double distance_to_bowl(Point p, Point centre, double radius) {
  if (p.x >= centre.x) return std::abs(std::hypot(p.x - centre.x, p.y - centre.y) - radius);
  return std::min(std::hypot(p.x - centre.x, p.y - (centre.y - radius)),
                  std::hypot(p.x - centre.x, p.y - (centre.y + radius)));
}

// Distance to the letter's stroke: a stem and two bowls.
double distance_to_letter(Point p) {
  double d = distance_to_segment(p, {52, 38}, {52, 122});
  d = std::min(d, distance_to_segment(p, {52, 38}, {88, 38}));
  d = std::min(d, distance_to_bowl(p, {88, 59}, 21));
  d = std::min(d, distance_to_segment(p, {52, 80}, {94, 80}));
  d = std::min(d, distance_to_bowl(p, {94, 101}, 21));
  d = std::min(d, distance_to_segment(p, {52, 122}, {94, 122}));
  return d;
}

// Coverage of a shape edge at distance d outside it, smoothed over one pixel.
double coverage(double d_outside, double pixel) { return std::clamp(0.5 - d_outside / pixel, 0.0, 1.0); }

}  // namespace

std::vector<std::uint8_t> default_window_icon_rgba() {
  constexpr double kPixel = kBox / kWindowIconSize;
  const Point dot{124, 34};
  std::vector<std::uint8_t> rgba;
  rgba.reserve(kWindowIconSize * kWindowIconSize * 4);
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      const Point p{(x + 0.5) * kPixel, (y + 0.5) * kPixel};
      double r = 0x11, g = 0x11, b = 0x11;
      auto blend = [&](double alpha, double cr, double cg, double cb) {
        r += (cr - r) * alpha;
        g += (cg - g) * alpha;
        b += (cb - b) * alpha;
      };
      blend(coverage(distance_to_letter(p) - kStrokeHalfWidth, kPixel), 0xFF, 0xFF, 0xFF);
      const double to_dot = std::hypot(p.x - dot.x, p.y - dot.y);
      blend(0.3 * coverage(to_dot - 16, kPixel), 0xE8, 0x4A, 0x00);  // halo
      blend(coverage(to_dot - 7, kPixel), 0xE8, 0x4A, 0x00);
      for (double c : {r, g, b}) rgba.push_back(static_cast<std::uint8_t>(std::lround(c)));
      rgba.push_back(0xFF);
    }
  }
  return rgba;
}

}  // namespace brimvale
