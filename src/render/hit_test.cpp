/*
 * Tests whether a point lies inside a shape by casting a ray towards +x. Each edge it crosses
 * toggles or counts that edge's fill records, and the point is inside when any record ends
 * non-zero. Curved edges are bisected until they are small, and lines are intersected directly in
 * 16.16.
 */
#include "render/hit_test.h"

#include <algorithm>

namespace vesper {

namespace {

constexpr int kMaxHitDepth = 12;

// Whether the y-monotone curve crosses the ray from (x, y) towards +x.
bool Crosses(const Curve& c, int32_t x, int32_t y, int depth) {
  int32_t left = std::min({c.x0, c.cx, c.x1}), right = std::max({c.x0, c.cx, c.x1});
  int32_t top = std::min({c.y0, c.cy, c.y1}), bottom = std::max({c.y0, c.cy, c.y1});
  if (right <= x || y < top || y > bottom) return false;
  bool inBox = x >= left;
  if (inBox && (right - left > 4 || bottom - top > 4) && depth < kMaxHitDepth) {
    Curve a, b;
    SplitHalf(c, a, b);
    // Parity: the curve counts as crossed when exactly one of its halves is crossed.
    return Crosses(a, x, y, depth + 1) != Crosses(b, x, y, depth + 1);
  }
  int32_t lo = std::min(c.y0, c.y1), hi = std::max(c.y0, c.y1);
  return y >= lo && y < hi;
}

void Apply(const Edge& e) {
  switch (e.rule) {
    case FillRule::BothFills:
      if (e.fill0) e.fill0->active ^= 1;
      if (e.fill1) e.fill1->active ^= 1;
      break;
    case FillRule::EvenOdd:
      if (e.fill0) e.fill0->active ^= 1;
      break;
    case FillRule::Winding:
      if (e.fill0) e.fill0->active += e.direction;
      break;
  }
}

}  // namespace

bool HitTestGeometry(ShapeGeometry& g, int32_t x, int32_t y) {
  if (g.edges.empty() || x < g.left || x >= g.right || y < g.top || y >= g.bottom) return false;
  for (ColorRecord& r : g.records) r.active = 0;
  for (const Edge& e : g.edges) {
    if (y < e.y0 || y >= e.y1) continue;
    bool crosses;
    if (e.isLine) {
      // This gives x at row y from a 16.16 slope, rounded to nearest. With x0 = 0, x1 = 10 and y
      // from 0 to 4, y = 2 gives 5, which counts as a crossing for any test x below 5.
      int64_t dx = (int64_t(e.x1 - e.x0) << 16) / (e.y1 - e.y0);
      int64_t fx = (int64_t(e.x0) << 16) + dx * (y - e.y0);
      crosses = ((fx + 0x8000) >> 16) > x;
    } else {
      Curve c = Curve::Quad(e.x0, e.y0, e.cx, e.cy, e.x1, e.y1);
      crosses = Crosses(c, x, y, 0);
    }
    if (crosses) Apply(e);
  }
  bool inside = false;
  for (ColorRecord& r : g.records) {
    if (r.active != 0) inside = true;
    r.active = 0;
  }
  return inside;
}

}  // namespace vesper
