#include "render/edge_builder.h"

#include <algorithm>

namespace vesper {

namespace {

// 16.16 parameter of the y extreme of a curve whose control lies outside [y0, y1].
int32_t ExtremeT(const Curve& c) {
  int64_t num = static_cast<int64_t>(c.y0) - c.cy;
  int64_t den = static_cast<int64_t>(c.y0) - 2LL * c.cy + c.y1;
  if (den == 0) return 0x8000;
  int64_t t = (num << 16) / den;
  return static_cast<int32_t>(std::clamp<int64_t>(t, 1, 0xFFFF));
}

int16_t Clamp16(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, -EdgeBuilder::kCoordLimit, EdgeBuilder::kCoordLimit));
}

}  // namespace

void EdgeBuilder::AddCurve(Curve c, int depth) {
  if (depth > kMaxDepth) return;
  int direction = 1;
  if (c.y0 > c.y1) {
    c = c.Reversed();
    direction = -1;
  }
  auto splitAndAdd = [&](const Curve& first, const Curve& second) {
    // The halves keep the orientation of the curve as given to this call.
    if (direction < 0) {
      AddCurve(second.Reversed(), depth + 1);
      AddCurve(first.Reversed(), depth + 1);
    } else {
      AddCurve(first, depth + 1);
      AddCurve(second, depth + 1);
    }
  };
  if (!c.isLine) {
    if (c.cy < c.y0) {
      if (static_cast<int64_t>(c.y0) - c.cy < 3) {
        c.cy = c.y0;
      } else {
        if (depth + 1 > kMaxDepth) return;
        Curve a, b;
        SplitAt(c, ExtremeT(c), a, b);
        // The split point is the extreme; pin it so both halves are monotone.
        a.y1 = b.y0 = std::min(a.y1, c.y0);
        a.cy = std::max(a.cy, a.y1), b.cy = std::max(b.cy, b.y0);
        a.cy = std::min(a.cy, c.y0);
        return splitAndAdd(a, b);
      }
    }
    if (c.cy > c.y1) {
      if (static_cast<int64_t>(c.cy) - c.y1 < 3) {
        c.cy = c.y1;
      } else {
        if (depth + 1 > kMaxDepth) return;
        Curve a, b;
        SplitAt(c, ExtremeT(c), a, b);
        a.y1 = b.y0 = std::max(a.y1, c.y1);
        a.cy = std::min(a.cy, a.y1), b.cy = std::min(b.cy, b.y0);
        b.cy = std::max(b.cy, c.y1);
        return splitAndAdd(a, b);
      }
    }
    if (static_cast<int64_t>(c.y1) - c.y0 > kMaxEdgeHeight) {
      if (depth + 1 > kMaxDepth) return;
      Curve a, b;
      SplitHalf(c, a, b);
      return splitAndAdd(a, b);
    }
  }
  if (c.y0 == c.y1) return;  // horizontal: crosses no sub-scanline

  if (large_) {
    int32_t left = std::min({c.x0, c.cx, c.x1}), right = std::max({c.x0, c.cx, c.x1});
    int32_t top = std::min({c.y0, c.cy, c.y1}), bottom = std::max({c.y0, c.cy, c.y1});
    if (bottom < -16000 || top > 16000) return;  // wholly above or below the view
    bool inside = left >= -kCoordLimit && right <= kCoordLimit && top >= -kCoordLimit &&
                  bottom <= kCoordLimit;
    if (!inside) {
      if (right < -16000 || left > 16000) {
        // Wholly left or right of the view: only its winding matters, so a vertical
        // line at the boundary stands in for it.
        int32_t x = right < -16000 ? -kCoordLimit : kCoordLimit;
        int32_t y0 = std::max(c.y0, -kCoordLimit), y1 = std::min(c.y1, kCoordLimit);
        if (y0 >= y1) return;
        Curve v = Curve::Line(x, y0, x, y1);
        return Emit(v, direction);
      }
      if (depth < kMaxDepth) {
        Curve a, b;
        SplitHalf(c, a, b);
        return splitAndAdd(a, b);
      }
      // Kept as is at the depth limit: Emit clamps into the 16-bit range.
    }
  }
  Emit(c, direction);
}

void EdgeBuilder::Emit(const Curve& c, int direction) {
  Edge e;
  e.x0 = Clamp16(c.x0), e.y0 = Clamp16(c.y0);
  e.cx = Clamp16(c.cx), e.cy = Clamp16(c.cy);
  e.x1 = Clamp16(c.x1), e.y1 = Clamp16(c.y1);
  if (e.y0 >= e.y1) return;  // clamping flattened it
  e.cy = std::clamp(e.cy, e.y0, e.y1);
  e.isLine = (c.isLine || Flatness(c) < 2) ? 1 : 0;
  e.fill0 = fill0_;
  e.fill1 = fill1_;
  e.rule = rule_;
  e.direction = static_cast<int8_t>(direction);
  out_.push_back(e);
}

}  // namespace vesper
