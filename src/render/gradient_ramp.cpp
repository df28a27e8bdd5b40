/*
 * Samples a gradient's control points at 257 ramp positions, linearly mixing the stops on each
 * side of a position and storing premultiplied packed colours.
 */
#include "render/gradient_ramp.h"

#include <algorithm>

namespace vesper {

bool BuildColorRamp(std::span<const GradientStop> stops, ColorRamp& ramp) {
  if (stops.empty()) return false;
  if (stops.size() > kMaxGradientStops) stops = stops.first(kMaxGradientStops);
  ramp.opaque = std::all_of(stops.begin(), stops.end(),
                            [](const GradientStop& s) { return s.color.a == 255; });
  struct Point {
    int ratio;
    RGBA color;
  };
  // Before the first stop, prev and next share its colour, so the ramp is flat there. After the
  // last stop, next becomes position 256 in the last colour.
  Point prev{0, stops[0].color};
  Point next{stops[0].ratio, stops[0].color};
  size_t following = 1;
  for (int i = 0; i <= 256; ++i) {
    while (i > next.ratio) {
      prev = next;
      if (following < stops.size()) {
        next = {stops[following].ratio, stops[following].color};
        ++following;
      } else {
        next = {256, stops.back().color};
      }
    }
    int d0 = i - prev.ratio, d1 = next.ratio - i;
    RGBA c = prev.color;
    // The sum is zero only when both points sit at i, as with duplicate ratios, and prev's colour
    // is then used.
    if (d0 + d1 > 0) {
      auto mix = [&](int p, int n) { return static_cast<uint8_t>((p * d1 + n * d0) / (d0 + d1)); };
      c = {mix(prev.color.r, next.color.r), mix(prev.color.g, next.color.g),
           mix(prev.color.b, next.color.b), mix(prev.color.a, next.color.a)};
    }
    ramp.entry[i] = PackBGRA32(Premultiply(c.b, c.g, c.r, c.a));
  }
  return true;
}

}  // namespace vesper
