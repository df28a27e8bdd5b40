/*
 * Splits quadratic curves by de Casteljau steps, either at the midpoint with shifts or at a 16.16
 * parameter, and estimates how far a curve's control point strays from its chord so callers can
 * decide when to subdivide or scan a curve as a line.
 */
#include "render/edge.h"

#include <algorithm>
#include <cstdlib>

namespace vesper {

void SplitHalf(const Curve& c, Curve& first, Curve& second) {
  int32_t ax = (c.x0 + c.cx) >> 1, ay = (c.y0 + c.cy) >> 1;
  int32_t bx = (c.cx + c.x1) >> 1, by = (c.cy + c.y1) >> 1;
  int32_t mx = (ax + bx) >> 1, my = (ay + by) >> 1;
  first = Curve{c.x0, c.y0, ax, ay, mx, my, c.isLine};
  second = Curve{mx, my, bx, by, c.x1, c.y1, c.isLine};
  // The split gives a line's halves control points that are quarter points of the parent, which
  // shift rounding can move off the halves' own midpoints, so they are recomputed from each half's
  // ends to keep the Curve::Line rule.
  if (c.isLine) {
    first.cx = (c.x0 + mx) >> 1, first.cy = (c.y0 + my) >> 1;
    second.cx = (mx + c.x1) >> 1, second.cy = (my + c.y1) >> 1;
  }
}

namespace {
int32_t Lerp(int32_t a, int32_t b, int32_t t) {
  // t is 16.16, so t = 0x8000 gives a + (b - a) / 2. The product is taken in 64 bits because (b -
  // a) * 0x10000 overflows 32 bits.
  return a + static_cast<int32_t>((static_cast<int64_t>(b - a) * t) >> 16);
}
}  // namespace

void SplitAt(const Curve& c, int32_t t, Curve& first, Curve& second) {
  int32_t ax = Lerp(c.x0, c.cx, t), ay = Lerp(c.y0, c.cy, t);
  int32_t bx = Lerp(c.cx, c.x1, t), by = Lerp(c.cy, c.y1, t);
  int32_t mx = Lerp(ax, bx, t), my = Lerp(ay, by, t);
  first = Curve{c.x0, c.y0, ax, ay, mx, my, false};
  second = Curve{mx, my, bx, by, c.x1, c.y1, false};
}

int32_t Flatness(const Curve& c) {
  int64_t dx = std::llabs((static_cast<int64_t>(c.x0) + c.x1) / 2 - c.cx);
  int64_t dy = std::llabs((static_cast<int64_t>(c.y0) + c.y1) / 2 - c.cy);
  int64_t f = dx + dy - std::min(dx, dy) / 2;
  return static_cast<int32_t>(std::min<int64_t>(f, INT32_MAX));
}

}  // namespace vesper
