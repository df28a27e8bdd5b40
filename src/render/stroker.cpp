/*
 * Turns line paths into filled outlines for the edge builder, all filled under the winding rule.
 * Calls go BeginPath, then AddSegment for each curve, then EndPath. Thick widths become offset
 * quadrilaterals or quadratic bands, and thin widths become strips a few sub-pixels wide. Remember
 * joins each segment to the one before it, and EndPath closes the path with a join, two caps or a
 * dot. Each loop gathers in piece_, FlushPiece gives it positive orientation in outline_, and
 * EmitOutline drops matched opposite straight edges before handing the rest over.
 */
#include "render/stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

namespace vesper {

namespace {

constexpr double kPi = 3.14159265358979323846;

// std::lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Snaps a coordinate of a long axis-aligned thick line so its edges land on pixel
// boundaries for the common widths.
int32_t Snap(int32_t v, int32_t width, int aa) {
  // With aa 4 and width 4, v = 13 gives 12 + 2 = 14, so the edges at 14 ± 2 fall on 12 and 16.
  // With width 8, (13 + 2) & ~3 = 12, so the edges fall on 8 and 16. Any other width or factor
  // returns v unchanged.
  if (aa == 4) {
    if (width == 4 || width == 12) return (v & ~3) + 2;
    if (width == 8) return (v + 2) & ~3;
  } else if (aa == 2) {
    if (width == 2 || width == 6) return v | 1;
    if (width == 4) return (v + 1) & ~1;
  }
  return v;
}

// Zero counts as positive, so a zero step still offsets toward +1.
int Sign(int32_t v) { return v < 0 ? -1 : 1; }

}  // namespace

void Stroker::BeginPath(int32_t width, ColorRecord* record) {
  EmitOutline();
  record_ = record;
  // Widths are raised to aa_, so with aa 4 a width of 2 becomes 4 and is thick. With aa 1 a width
  // of 3 stays thin.
  width_ = std::max<int32_t>(width, aa_);
  thick_ = width_ > 3;
  hasPoint_ = false;
  segments_ = 0;
}

void Stroker::AddSegment(Curve c) {
  // Segments are ignored until BeginPath sets a record, and again after EndPath clears it.
  if (!record_) return;
  // A curve whose points all coincide only records the first point, so a path made of nothing else
  // draws a dot at EndPath.
  if (c.x0 == c.x1 && c.y0 == c.y1 && c.cx == c.x0 && c.cy == c.y0) {
    if (!hasPoint_) hasPoint_ = true, pointX_ = c.x0, pointY_ = c.y0;
    return;
  }
  if (!hasPoint_) hasPoint_ = true, pointX_ = c.x0, pointY_ = c.y0;
  if (thick_ && c.isLine) {
    // Only lines longer than three pixels are snapped (12 sub-pixels at aa 4, 6 at aa 2). At aa 1
    // the limit is INT32_MAX, so nothing snaps. The control point moves with the ends.
    int limit = aa_ == 4 ? 12 : aa_ == 2 ? 6 : INT32_MAX;
    if (c.x0 == c.x1 && std::abs(c.y1 - c.y0) > limit) {
      c.x0 = c.x1 = c.cx = Snap(c.x0, width_, aa_);
    } else if (c.y0 == c.y1 && std::abs(c.x1 - c.x0) > limit) {
      c.y0 = c.y1 = c.cy = Snap(c.y0, width_, aa_);
    }
  }
  if (thick_)
    AddThick(c, 0);
  else
    AddThin(c, 0);
}

void Stroker::AddThick(const Curve& c, int level) {
  double chordX = c.x1 - c.x0, chordY = c.y1 - c.y0;
  double chord = std::hypot(chordX, chordY);
  // A curve whose control deviates by 7 or more sub-pixels, and whose chord is shorter than twice
  // that, is halved, at most kMaxThickSplit times (32 pieces). One offset quadratic cannot follow
  // a tight bend.
  if (!c.isLine && level < kMaxThickSplit) {
    int32_t dev = Flatness(c);
    if (dev >= 7 && 2.0 * dev > chord) {
      Curve a, b;
      SplitHalf(c, a, b);
      AddThick(a, level + 1);
      AddThick(b, level + 1);
      return;
    }
  }
  Vec t0{double(c.cx - c.x0), double(c.cy - c.y0)};
  // When the control coincides with an end, or for lines, the chord gives that end's direction.
  if (c.isLine || (c.cx == c.x0 && c.cy == c.y0)) t0 = {chordX, chordY};
  Vec t1{double(c.x1 - c.cx), double(c.y1 - c.cy)};
  if (c.isLine || (c.cx == c.x1 && c.cy == c.y1)) t1 = {chordX, chordY};
  double l0 = std::hypot(t0.x, t0.y), l1 = std::hypot(t1.x, t1.y);
  // A zero-length tangent adds nothing and does not reach Remember, so the segment count does not
  // change.
  if (l0 == 0 || l1 == 0) return;
  t0 = {t0.x / l0, t0.y / l0};
  t1 = {t1.x / l1, t1.y / l1};
  double hw = width_ / 2.0;
  // The normal is the tangent turned by 90 degrees and scaled to half the width. For t = (1, 0)
  // and a width of 8, n = (0, 4), so p is the vertex + (0, 4).
  Vec n0{-t0.y * hw, t0.x * hw}, n1{-t1.y * hw, t1.x * hw};

  Side s, e;
  s.vx = c.x0, s.vy = c.y0, s.tangent = t0;
  s.px = Round(c.x0 + n0.x), s.py = Round(c.y0 + n0.y);
  s.mx = Round(c.x0 - n0.x), s.my = Round(c.y0 - n0.y);
  e.vx = c.x1, e.vy = c.y1, e.tangent = t1;
  e.px = Round(c.x1 + n1.x), e.py = Round(c.y1 + n1.y);
  e.mx = Round(c.x1 - n1.x), e.my = Round(c.y1 - n1.y);

  if (c.isLine) {
    Line(s.px, s.py, e.px, e.py);
    Line(e.px, e.py, e.mx, e.my);
    Line(e.mx, e.my, s.mx, s.my);
    Line(s.mx, s.my, s.px, s.py);
  } else {
    // Each side's control point is where the displaced end tangents meet; when they are
    // (nearly) parallel the control is displaced by the mean normal.
    auto sideControl = [&](double sign) {
      double ax = c.x0 + sign * n0.x, ay = c.y0 + sign * n0.y;
      double bx = c.x1 + sign * n1.x, by = c.y1 + sign * n1.y;
      double den = t0.x * t1.y - t0.y * t1.x;
      Vec fallback{c.cx + sign * (n0.x + n1.x) / 2, c.cy + sign * (n0.y + n1.y) / 2};
      if (std::fabs(den) < 1e-6) return fallback;
      // u is where the two displaced tangent lines ax + u·t0 and bx + v·t1 cross, solved with 2D
      // cross products.
      double u = ((bx - ax) * t1.y - (by - ay) * t1.x) / den;
      Vec p{ax + u * t0.x, ay + u * t0.y};
      double reach = std::hypot(p.x - c.cx, p.y - c.cy);
      // An intersection farther from the control than the width plus the chord would make a spike,
      // so the mean-normal control is used instead.
      if (reach > 2 * hw + chord) return fallback;
      return p;
    };
    Vec cp = sideControl(1), cm = sideControl(-1);
    piece_.push_back(Curve::Quad(s.px, s.py, Round(cp.x), Round(cp.y), e.px, e.py));
    Line(e.px, e.py, e.mx, e.my);
    piece_.push_back(Curve::Quad(e.mx, e.my, Round(cm.x), Round(cm.y), s.mx, s.my));
    Line(s.mx, s.my, s.px, s.py);
  }
  // The band is flushed as its own loop before Remember adds the join, so the join's pie forms a
  // separate loop.
  FlushPiece();
  Remember(s, e);
}

void Stroker::Remember(const Side& start, const Side& end) {
  // The first start is kept for the closing join or the start cap.
  if (segments_ == 0)
    first_ = start;
  else
    Join(last_, start);
  last_ = end;
  segments_++;
}

void Stroker::AddThin(const Curve& c, int level) {
  // A curve is monotone when the control lies between its ends on both axes, meaning both products
  // are non-negative. int64 keeps those products from overflowing.
  bool monotone = c.isLine || ((c.cx - c.x0) * int64_t(c.x1 - c.cx) >= 0 &&
                               (c.cy - c.y0) * int64_t(c.y1 - c.cy) >= 0);
  // The curve is halved until it is flat within 2 sub-pixels and monotone, or until kMaxDepth is
  // reached; then its chord is drawn.
  if (!c.isLine && level < EdgeBuilder::kMaxDepth && (Flatness(c) > 2 || !monotone)) {
    Curve a, b;
    SplitHalf(c, a, b);
    AddThin(a, level + 1);
    AddThin(b, level + 1);
    return;
  }
  AddThinLine(c.x0, c.y0, c.x1, c.y1);
}

void Stroker::AddThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x0 == x1 && y0 == y1) return;
  int32_t dx = x1 - x0, dy = y1 - y0;
  // The strip grows across the minor axis. For dx = 10, dy = 3 and width 2, the strip spans y + 1
  // (p side) to y − 1 (m side).
  bool minorY = std::abs(dy) <= std::abs(dx);
  int s = minorY ? Sign(dx) : Sign(dy);
  int offA = 0, offB = 0;
  // The offsets give widths of 1, 2 and 3 sub-pixels. s flips them with the direction of travel.
  if (width_ <= 1) offA = 0, offB = s;
  else if (width_ == 2) offA = s, offB = -s;
  else offA = s, offB = -2 * s;
  int32_t ax = minorY ? 0 : offA, ay = minorY ? offA : 0;
  int32_t bx = minorY ? 0 : offB, by = minorY ? offB : 0;
  Side st, en;
  double len = std::hypot(double(dx), double(dy));
  st.vx = x0, st.vy = y0, st.tangent = {dx / len, dy / len};
  st.px = x0 + ax, st.py = y0 + ay, st.mx = x0 + bx, st.my = y0 + by;
  // The end side copies the start's tangent, since a straight strip has one direction.
  en = st;
  en.vx = x1, en.vy = y1;
  en.px = x1 + ax, en.py = y1 + ay, en.mx = x1 + bx, en.my = y1 + by;
  Line(st.px, st.py, en.px, en.py);
  Line(en.px, en.py, en.mx, en.my);
  Line(en.mx, en.my, st.mx, st.my);
  Line(st.mx, st.my, st.px, st.py);
  FlushPiece();
  Remember(st, en);
}

void Stroker::Join(const Side& prev, const Side& next) {
  int32_t vx = next.vx, vy = next.vy;
  // A side whose points already coincide, as in a straight continuation, needs no triangle.
  if (!thick_) {
    // Thin copies meet with two small triangles, one per side.
    for (int side = 0; side < 2; side++) {
      int32_t px = side ? prev.mx : prev.px, py = side ? prev.my : prev.py;
      int32_t qx = side ? next.mx : next.px, qy = side ? next.my : next.py;
      if (px == qx && py == qy) continue;
      Line(vx, vy, px, py);
      Line(px, py, qx, qy);
      Line(qx, qy, vx, vy);
      FlushPiece();
    }
    return;
  }
  // The outer side of the corner is the one whose displaced point the next segment
  // moves away from; it gets a pie of the round join. The inner side is covered by the
  // two segment pieces. A reversal (dot 0 both ways) gets both.
  double nx = prev.px - prev.vx, ny = prev.py - prev.vy;
  // The sign of the dot product picks the outer side. If prev runs +x with p at (0, +4) and next
  // runs +y, dot = 4 > 0, so the m side (−y) gets the pie.
  double dot = nx * next.tangent.x + ny * next.tangent.y;
  double cross = prev.tangent.x * next.tangent.y - prev.tangent.y * next.tangent.x;
  double along = prev.tangent.x * next.tangent.x + prev.tangent.y * next.tangent.y;
  // For an exact reversal the rounded displaced points can push dot off zero, so both pies are
  // forced, which makes a full round turn.
  bool reversal = std::fabs(cross) < 1e-9 && along < 0;
  if (dot <= 0 || reversal) {
    Line(vx, vy, prev.px, prev.py);
    Arc(vx, vy, prev.px, prev.py, next.px, next.py);
    Line(next.px, next.py, vx, vy);
    FlushPiece();
  }
  if (dot >= 0 || reversal) {
    Line(vx, vy, prev.mx, prev.my);
    Arc(vx, vy, prev.mx, prev.my, next.mx, next.my);
    Line(next.mx, next.my, vx, vy);
    FlushPiece();
  }
}

void Stroker::Arc(int32_t vx, int32_t vy, int32_t px, int32_t py, int32_t qx, int32_t qy) {
  double ax = px - vx, ay = py - vy, bx = qx - vx, by = qy - vy;
  double r = std::hypot(ax, ay);
  // Ends within 4 sub-pixels (Manhattan distance), or a zero radius, become a single chord.
  if (std::abs(px - qx) + std::abs(py - qy) <= 4 || r == 0) {
    Line(px, py, qx, qy);
    return;
  }
  double a0 = std::atan2(ay, ax);
  // atan2(cross, dot) gives the signed angle the short way.
  double sweep = std::atan2(ax * by - ay * bx, ax * bx + ay * by);  // (-pi, pi]
  // Each piece spans at most 45 degrees; the epsilon keeps exactly 90 degrees at two pieces.
  int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 4) - 1e-9)));
  double step = sweep / n;
  // Tangents at both ends of a sub-arc meet on the mid-angle at r / cos(step / 2). For a 45 degree
  // step that is about 1.082 r.
  double rc = r / std::cos(step / 2);
  int32_t lx = px, ly = py;
  for (int k = 1; k <= n; k++) {
    double am = a0 + (k - 0.5) * step, ae = a0 + k * step;
    // The last end is q itself, so the arc closes on the given point without a rounding gap.
    int32_t ex = k == n ? qx : vx + Round(r * std::cos(ae));
    int32_t ey = k == n ? qy : vy + Round(r * std::sin(ae));
    piece_.push_back(
        Curve::Quad(lx, ly, vx + Round(rc * std::cos(am)), vy + Round(rc * std::sin(am)), ex, ey));
    lx = ex, ly = ey;
  }
}

void Stroker::Cap(const Side& end, bool atStart) {
  // At the start the tip lies behind the vertex, along the reversed tangent.
  double dir = atStart ? -1 : 1;
  if (!thick_) return;  // a thin piece already ends in a straight edge
  double r = std::hypot(double(end.px - end.vx), double(end.py - end.vy));
  int32_t tipX = end.vx + Round(dir * end.tangent.x * r);
  int32_t tipY = end.vy + Round(dir * end.tangent.y * r);
  // Two quarter arcs, p to tip and tip to m, plus the closing line make a half disc.
  Arc(end.vx, end.vy, end.px, end.py, tipX, tipY);
  Arc(end.vx, end.vy, tipX, tipY, end.mx, end.my);
  Line(end.mx, end.my, end.px, end.py);
  FlushPiece();
}

void Stroker::Dot() {
  int32_t x = pointX_, y = pointY_;
  if (!thick_) {
    // The square starts half a width back. For width 3: x − 1 to x + 2.
    int32_t x0 = x - width_ / 2, y0 = y - width_ / 2;
    Line(x0, y0, x0 + width_, y0);
    Line(x0 + width_, y0, x0 + width_, y0 + width_);
    Line(x0 + width_, y0 + width_, x0, y0 + width_);
    Line(x0, y0 + width_, x0, y0);
    FlushPiece();
    return;
  }
  int32_t r = width_ / 2;
  // Four quarter arcs of radius width / 2 close a disc.
  Arc(x, y, x + r, y, x, y + r);
  Arc(x, y, x, y + r, x - r, y);
  Arc(x, y, x - r, y, x, y - r);
  Arc(x, y, x, y - r, x + r, y);
  FlushPiece();
}

void Stroker::EndPath() {
  if (!record_) return;
  if (segments_ == 0) {
    if (hasPoint_) Dot();
  } else if (last_.vx == first_.vx && last_.vy == first_.vy) {
    Join(last_, first_);
  } else {
    Cap(first_, true);
    Cap(last_, false);
  }
  // Resetting record_ makes later segments be ignored until the next BeginPath.
  EmitOutline();
  record_ = nullptr;
  hasPoint_ = false;
  segments_ = 0;
}

void Stroker::FlushPiece() {
  // Twice the signed area of the loop through every start and control point; the
  // sign is the loop's orientation.
  int64_t area = 0;
  for (const Curve& c : piece_) {
    // Each curve adds its start→control and control→end terms. Loops with negative area are
    // reversed; zero-area loops are kept as they are.
    area += int64_t(c.x0) * c.cy - int64_t(c.cx) * c.y0;
    area += int64_t(c.cx) * c.y1 - int64_t(c.x1) * c.cy;
  }
  for (const Curve& c : piece_) outline_.push_back(area < 0 ? c.Reversed() : c);
  piece_.clear();
}

void Stroker::EmitOutline() {
  if (outline_.empty()) return;
  // Straight edges sorted by their undirected end points; within a run of equal ones,
  // each edge pairs with one of the opposite direction.
  auto forward = [](const Curve& c) {
    return c.x0 < c.x1 || (c.x0 == c.x1 && c.y0 < c.y1);
  };
  auto key = [&](const Curve& c) {
    return forward(c) ? std::tuple(c.x0, c.y0, c.x1, c.y1) : std::tuple(c.x1, c.y1, c.x0, c.y0);
  };
  lineOrder_.clear();
  // Only straight edges are collected, and only when dropping is enabled. Otherwise lineOrder_
  // stays empty and nothing is dropped.
  for (uint32_t i = 0; i < outline_.size() && dropSharedSides_; i++) {
    if (outline_[i].isLine) lineOrder_.push_back(i);
  }
  std::sort(lineOrder_.begin(), lineOrder_.end(),
            [&](uint32_t a, uint32_t b) { return key(outline_[a]) < key(outline_[b]); });
  // dropped_ is resized for every outline, so earlier flags never carry over.
  dropped_.assign(outline_.size(), false);
  for (size_t run = 0; run < lineOrder_.size();) {
    const auto runKey = key(outline_[lineOrder_[run]]);
    size_t end = run + 1;
    size_t ups = forward(outline_[lineOrder_[run]]) ? 1 : 0;
    for (; end < lineOrder_.size() && key(outline_[lineOrder_[end]]) == runKey; end++) {
      ups += forward(outline_[lineOrder_[end]]) ? 1 : 0;
    }
    // As many of each direction as the smaller count pair up.
    size_t pairs = std::min(ups, end - run - ups), upsLeft = pairs, downsLeft = pairs;
    for (size_t k = run; k < end; k++) {
      uint32_t i = lineOrder_[k];
      size_t& left = forward(outline_[i]) ? upsLeft : downsLeft;
      if (left > 0) left--, dropped_[i] = true;
    }
    run = end;
  }
  for (size_t i = 0; i < outline_.size(); i++) {
    // Every kept edge goes to the path's record under the winding rule.
    if (!dropped_[i]) builder_.Add(outline_[i], record_, nullptr, FillRule::Winding);
  }
  outline_.clear();
}

}  // namespace vesper
