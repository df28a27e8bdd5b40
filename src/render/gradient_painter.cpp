/*
 * Maps gradient-space points to ramp indices and paints linear or radial gradient spans.
 * SampleSpan walks a row by adding the mapping's x steps. Linear gradients use a direct formula,
 * and radial gradients use an exact integer square-root search that starts from the previous
 * pixel's index. ComputePixel serves single pixels with the table-driven hypot instead. Squared
 * radii and hypot factors are precomputed in static tables.
 */
#include "render/gradient_painter.h"

#include <algorithm>
#include <cmath>

namespace vesper {

namespace {

// i^2 for i = 0..257: the radial search compares squared radii against it.
struct SquaredRadii {
  uint32_t value[258];
  SquaredRadii() {
    for (uint32_t i = 0; i < 258; ++i) value[i] = i * i;
  }
};
const SquaredRadii kSquaredRadii;

// sqrt(1 + (i / 64)^2) in 12.20 fixed point, i = 0..64.
struct HypotTable {
  int64_t value[65];
  HypotTable() {
    for (int i = 0; i <= 64; ++i)
      value[i] = std::llround(std::sqrt(1.0 + (i / 64.0) * (i / 64.0)) * (1 << 20));
  }
};
const HypotTable kHypot;

// The radius past which every index is 256, kept so squares stay within int64.
constexpr int64_t kRadiusCap = 1 << 20;

int64_t SquaredRadius(int64_t u, int64_t v) {
  // Shifting right by 14 turns gradient twips times 256 into radius units where 256 is radius
  // 16384. The clamp at 2^20 keeps ru^2 + rv^2 within int64.
  int64_t ru = std::clamp<int64_t>(u >> 14, -kRadiusCap, kRadiusCap);
  int64_t rv = std::clamp<int64_t>(v >> 14, -kRadiusCap, kRadiusCap);
  return ru * ru + rv * rv;
}

}  // namespace

int LinearGradientIndex(int64_t u) {
  // u >> 15 is twips / 128, so u = -16384 * 256 gives 0, u = 0 gives 128, and u = 16384 * 256
  // gives 256.
  return static_cast<int>(std::clamp<int64_t>((u >> 15) + 128, 0, 256));
}

int RadialGradientIndex(int64_t u, int64_t v) {
  int64_t r2 = SquaredRadius(u, v);
  if (r2 >= 256 * 256) return 256;
  // The floating square root only seeds the search, and the two loops correct its rounding so that
  // i*i <= r2 < (i+1)^2.
  int i = static_cast<int>(std::sqrt(static_cast<double>(r2)));
  while (i > 0 && kSquaredRadii.value[i] > r2) --i;
  while (i < 256 && kSquaredRadii.value[i + 1] <= r2) ++i;
  return i;
}

int64_t TableHypot(int64_t x, int64_t y) {
  x = std::llabs(std::clamp<int64_t>(x, -(int64_t{1} << 40), int64_t{1} << 40));
  y = std::llabs(std::clamp<int64_t>(y, -(int64_t{1} << 40), int64_t{1} << 40));
  int64_t hi = std::max(x, y), lo = std::min(x, y);
  if (hi == 0) return 0;
  // Here lo/hi is in 16.16; its top six bits pick the table entry and its low ten bits
  // interpolate. For x = 3 and y = 4, the ratio is 49152, idx is 48 and frac is 0, giving 4 * 1.25
  // = 5.
  int64_t ratio = (lo << 16) / hi;  // 0..65536
  int64_t idx = ratio >> 10, frac = ratio & 1023;
  int64_t t = kHypot.value[idx];
  // idx reaches 64 only when lo equals hi, and that entry has no next entry to interpolate
  // towards.
  if (idx < 64) t += ((kHypot.value[idx + 1] - t) * frac) >> 10;
  return (hi * t) >> 20;
}

int RadialGradientIndexFast(int64_t u, int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(TableHypot(u, v) >> 14, 0, 256));
}

GradientPainter::GradientPainter(GradientShape shape, const ColorRamp& ramp,
                                 const FillMapping& mapping)
    : shape_(shape), ramp_(ramp), map_(mapping) {
  set_opaque(ramp.opaque);
}

void GradientPainter::SampleSpan(int y, int x0, int x1, Pixel64* out) {
  int64_t u = map_.URaw(x0, y), v = map_.VRaw(x0, y);
  int n = x1 - x0;
  if (shape_ == GradientShape::kLinear) {
    for (int i = 0; i < n; ++i, u += map_.dudx) out[i] = ramp_.At(LinearGradientIndex(u >> 16));
    return;
  }
  // Radial: start each search from the previous index moved on by its last change; the
  // index changes little from one pixel to the next.
  int index = RadialGradientIndex(u >> 16, v >> 16);
  int step = 0;
  for (int i = 0; i < n; ++i, u += map_.dudx, v += map_.dvdx) {
    int64_t r2 = SquaredRadius(u >> 16, v >> 16);
    int guess = index;
    if (r2 >= 256 * 256) {
      index = 256;
    } else {
      index = std::clamp(index + step, 0, 256);
      while (index > 0 && kSquaredRadii.value[index] > r2) --index;
      while (index < 256 && kSquaredRadii.value[index + 1] <= r2) ++index;
    }
    step = index - guess;
    out[i] = ramp_.At(index);
  }
}

Pixel64 GradientPainter::ComputePixel(int x, int y) {
  int64_t u = map_.URaw(x, y) >> 16, v = map_.VRaw(x, y) >> 16;
  int index = shape_ == GradientShape::kLinear ? LinearGradientIndex(u)
                                               : RadialGradientIndexFast(u, v);
  return ramp_.At(index);
}

}  // namespace vesper
