/*
 * Converts between a node's matrix and the transform scripts see, and computes bounds. The matrix
 * columns (a, b) and (c, d) are 16.16 values. FromMatrix turns the column lengths into percent
 * scales and the column directions into angles, and ApplyTo rebuilds both columns from those
 * values. The version-4 setters edit the matrix in place instead. MapRect, UnionRect,
 * SubtreeBounds and NodeToStage compose matrices down or up the display tree to give bounds and
 * stage mappings.
 */
#include "movie/clip_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/matrix_math.h"
#include "base/ratio_interpolation.h"
#include "base/saturating.h"

namespace vesper {

namespace {

constexpr double kUnit = 65536.0;  // 1.0 in 16.16
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Truncated towards zero, saturated to 64 bits (rotations are 16.16 degrees in 64 bits so
// that a huge rotation keeps its fraction of a turn).
int64_t Truncate64(double v) {
  // A NaN fails v == v, so it becomes 0.
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}

// Degrees in 16.16 reduced to one turn, in double degrees.
double TurnDegrees(int64_t fixedDegrees) {
  // One turn is 360 << 16. The % keeps the sign, so -450 degrees reduces to -90.
  constexpr int64_t kTurn = int64_t(360) << 16;
  return double(fixedDegrees % kTurn) / kUnit;
}

int32_t AngleFixed(Fixed16 x, Fixed16 y) { return SaturateRound32(ColumnAngleDegrees(x, y) * kUnit); }

// Exact values at multiples of 90 degrees, so unrotated clips stay unrotated.
void CosSin(double degrees, double& c, double& s) {
  double q = degrees / 90.0;
  // Whole quarter turns use the tables. For 270, q is 3, giving cos 0 and sin -1. For -90,
  // fmod(-1, 4) + 4 is also 3.
  if (q == std::floor(q)) {
    static constexpr double kCos[] = {1, 0, -1, 0}, kSin[] = {0, 1, 0, -1};
    int i = int(std::fmod(std::fmod(q, 4.0) + 4.0, 4.0));
    c = kCos[i];
    s = kSin[i];
    return;
  }
  c = std::cos(degrees * kRadiansPerDegree);
  s = std::sin(degrees * kRadiansPerDegree);
}

void ScaleColumn(Fixed16& x, Fixed16& y, double percent, bool isXColumn) {
  double current = ColumnLength(x, y);
  double wanted = percent * 0.01 * kUnit;
  // Changes of 16 units or less, and NaN, leave the column as it is. For example, 100% is 65536,
  // so a current length of 65530 stays unchanged.
  if (!(std::fabs(wanted - current) > 16)) return;
  if (current > 0) {
    double f = wanted / current;
    x = SaturateRound32(x * f);
    y = SaturateRound32(y * f);
  } else if (isXColumn) {
    x = SaturateRound32(wanted);
    y = 0;
  } else {
    x = 0;
    y = SaturateRound32(wanted);
  }
}

}  // namespace

double ColumnLength(Fixed16 x, Fixed16 y) { return std::hypot(double(x), double(y)); }

double ColumnAngleDegrees(Fixed16 x, Fixed16 y) {
  if (x == 0 && y == 0) return 0;
  return std::atan2(double(y), double(x)) / kRadiansPerDegree;
}

StoredTransform StoredTransform::FromMatrix(const Matrix& m) {
  StoredTransform t;
  // A column (65536, 0) gives 100 percent.
  t.xscale = ColumnLength(m.a, m.b) * 100.0 / kUnit;
  t.yscale = ColumnLength(m.c, m.d) * 100.0 / kUnit;
  t.angleA = AngleFixed(m.a, m.b);
  // Uses (d, -c), so an unskewed matrix gives angleB == angleA. A 90-degree rotation, with a=0,
  // b=65536, c=-65536 and d=0, gives 90 for both.
  t.angleB = AngleFixed(m.d, -m.c);
  t.rotation = t.angleA / kUnit;
  return t;
}

void StoredTransform::ApplyTo(Matrix& m) const {
  // The scales are truncated to 16.16 first, as a matrix built through FromMatrix would hold them.
  double sx = double(SaturateRound32(std::trunc(xscale * 0.01 * kUnit)));
  double sy = double(SaturateRound32(std::trunc(yscale * 0.01 * kUnit)));
  int64_t r = Truncate64(rotation * kUnit);
  double cr, sr, cy, sy2;
  CosSin(TurnDegrees(r), cr, sr);
  // The y column keeps its angle to the x column: r - A + B.
  CosSin(TurnDegrees(r) + (double(angleB) - double(angleA)) / kUnit, cy, sy2);
  m.a = SaturateRound32(sx * cr);
  m.b = SaturateRound32(sx * sr);
  // The y column is sy times (-sin, cos) of its own angle, which makes it the x column's form
  // turned by 90 degrees.
  m.c = SaturateRound32(-sy * sy2);
  m.d = SaturateRound32(sy * cy);
}

double NormalizedRotation(double degrees) {
  double r = std::fmod(degrees, 360.0);
  // For example, 270 reads as -90 and -190 reads as 170.
  if (r > 180) r -= 360;
  else if (r < -180) r += 360;
  return r;
}

double MatrixXScaleV4(const Matrix& m) {
  // The cap keeps the result at about 32768 percent or less.
  return std::min(ColumnLength(m.a, m.b), 21474836.0) * 100.0 / kUnit;
}

double MatrixYScaleV4(const Matrix& m) {
  return std::min(ColumnLength(m.c, m.d), 21474836.0) * 100.0 / kUnit;
}

void SetMatrixXScaleV4(Matrix& m, double percent) { ScaleColumn(m.a, m.b, percent, true); }

void SetMatrixYScaleV4(Matrix& m, double percent) { ScaleColumn(m.c, m.d, percent, false); }

void SetMatrixRotationV4(Matrix& m, double degrees) {
  if (!std::isfinite(degrees)) return;
  // Turning both columns by the same delta from the x column's current angle keeps their lengths
  // and the angle between them.
  double delta = std::fmod(degrees - ColumnAngleDegrees(m.a, m.b), 360.0);
  double c, s;
  CosSin(delta, c, s);
  double a = m.a, b = m.b, cc = m.c, d = m.d;
  m.a = SaturateRound32(a * c - b * s);
  m.b = SaturateRound32(a * s + b * c);
  m.c = SaturateRound32(cc * c - d * s);
  m.d = SaturateRound32(cc * s + d * c);
}

Rect MapRect(const Matrix& m, const Rect& r) {
  // An empty rectangle comes back unchanged rather than being mapped.
  if (r.IsEmpty()) return r;
  const Twips xs[] = {r.xmin, r.xmax, r.xmin, r.xmax};
  const Twips ys[] = {r.ymin, r.ymin, r.ymax, r.ymax};
  Rect out;
  // Starts from the extremes, so the first mapped corner sets every edge.
  out.xmin = out.ymin = INT32_MAX;
  out.xmax = out.ymax = INT32_MIN;
  for (int i = 0; i < 4; ++i) {
    Twips x = m.MapX(xs[i], ys[i]), y = m.MapY(xs[i], ys[i]);
    out.xmin = std::min(out.xmin, x);
    out.xmax = std::max(out.xmax, x);
    out.ymin = std::min(out.ymin, y);
    out.ymax = std::max(out.ymax, y);
  }
  return out;
}

Rect UnionRect(const Rect& a, const Rect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return Rect{std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin),
              std::max(a.ymax, b.ymax)};
}

Rect CharacterBoundsAt(const CharacterDef& c, uint16_t ratio) {
  // A morph shape's bounds are interpolated between its start and end bounds by the ratio.
  if (c.kind == CharacterKind::MorphShape) return InterpolateAtRatio(c.bounds, c.morphEndBounds, ratio);
  return c.bounds;
}

Rect SubtreeBounds(const DisplayNode& node, const Matrix& toSpace) {
  Rect r;
  // Sprite-like and button nodes contribute only through their drawing and their children.
  if (node.character && !node.IsSpriteLike() && node.kind() != CharacterKind::Button)
    r = MapRect(toSpace, CharacterBoundsAt(*node.character, node.ratio));
  if (node.drawing) r = UnionRect(r, MapRect(toSpace, node.drawing->bounds()));
  for (const DisplayNode* c = node.firstChild; c; c = c->next) {
    if (c->removing) continue;
    // Puts the child's matrix before toSpace, so the child's coordinates first map into this
    // node's space.
    r = UnionRect(r, SubtreeBounds(*c, Concat(c->matrix, toSpace)));
  }
  return r;
}

Matrix NodeToStage(const DisplayNode& node) {
  Matrix m = node.matrix;
  // Appends each ancestor's matrix after the node's own, going outward to the root.
  for (const DisplayNode* p = node.parent; p; p = p->parent) m = Concat(m, p->matrix);
  return m;
}

}  // namespace vesper
