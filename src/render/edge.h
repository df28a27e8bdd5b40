// Quadratic curves in device sub-pixels, as they come out of shape records and the
// stroker, and the y-monotone edges the rasterizer scans.
#pragma once

#include <cstdint>

#include "render/color_record.h"

namespace vesper {

// Start, control and anchor in device sub-pixels. A straight segment has its control at
// the midpoint of its ends and isLine set.
struct Curve {
  int32_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  bool isLine = false;

  static Curve Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return Curve{x0, y0, (x0 + x1) >> 1, (y0 + y1) >> 1, x1, y1, true};
  }
  static Curve Quad(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
    return Curve{x0, y0, cx, cy, x1, y1, false};
  }
  Curve Reversed() const { return Curve{x1, y1, cx, cy, x0, y0, isLine}; }
};

// Splits at t = 1/2 with arithmetic shifts: midpoints of start/control and
// control/anchor and their midpoint as the shared point.
void SplitHalf(const Curve& c, Curve& first, Curve& second);
// Splits at t given in 16.16 (0..0x10000).
void SplitAt(const Curve& c, int32_t t, Curve& first, Curve& second);
// Deviation of the control point from the chord midpoint: dx + dy - min(dx, dy) / 2.
int32_t Flatness(const Curve& c);

// One y-monotone piece of an outline: y0 <= y1, each piece at most 256 sub-pixels tall
// (curves), coordinates within the 16-bit range.
struct Edge {
  Edge* bucketNext = nullptr;  // rasterizer's edge-table link, valid during one render
  ColorRecord* fill0 = nullptr;
  ColorRecord* fill1 = nullptr;  // BothFills only; may be null
  int16_t x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
  uint8_t isLine = 0;  // 1 when the flatness is below 2: scanned as a straight line
  FillRule rule = FillRule::EvenOdd;
  int8_t direction = 1;  // +1 when the curve ran downward as given, -1 when reversed
};

}  // namespace vesper
