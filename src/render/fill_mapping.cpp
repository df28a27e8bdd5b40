#include "render/fill_mapping.h"

#include <algorithm>
#include <cmath>

#include "base/matrix_math.h"

namespace vesper {

namespace {

// Keeps every term far enough from the int64 range that x * term + y * term cannot
// overflow for any 16-bit device coordinate.
int64_t ToFixed(double v) {
  constexpr double kLimit = 9.0e14;  // about 2^49.7
  return static_cast<int64_t>(std::llround(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

std::optional<FillMapping> MakeFillMapping(const Matrix& fill, const Matrix& device,
                                           int aaFactor, int unitShift) {
  AffineMap dev = AffineMap::FromMatrix(device);
  double f = aaFactor > 0 ? aaFactor : 1;
  dev = {dev.a / f, dev.b / f, dev.c / f, dev.d / f, dev.tx / f, dev.ty / f};
  // fill space -> device pixels, inverted: device pixel -> fill space
  std::optional<AffineMap> inverse = Inverse(Then(AffineMap::FromMatrix(fill), dev));
  if (!inverse) return std::nullopt;
  double ia = inverse->a, ib = inverse->b, ic = inverse->c, id = inverse->d;
  double itx = inverse->tx, ity = inverse->ty;
  double scale = std::ldexp(1.0, unitShift + 16);
  FillMapping out;
  out.u0 = ToFixed(itx * scale);
  out.v0 = ToFixed(ity * scale);
  out.dudx = ToFixed(ia * scale);
  out.dvdx = ToFixed(ib * scale);
  out.dudy = ToFixed(ic * scale);
  out.dvdy = ToFixed(id * scale);
  return out;
}

bool WantsSmoothing(bool smoothingAllowed, uint8_t fillType, const FillMapping& m) {
  if (!smoothingAllowed || (fillType & 0x02)) return false;
  // In 16.16 terms (the mapping carries 16 extra bits): |a| within 15/65536 of 1.0 with
  // no rotation or skew is a 1:1 horizontal copy.
  int64_t a = std::llabs(m.dudx >> 16), b = m.dvdx >> 16, c = m.dudy >> 16;
  bool oneToOne = ((a + 15) & ~int64_t{31}) == 0x10000 && b == 0 && c == 0;
  return !oneToOne;
}

bool SmoothingAllowed(int aaFactor, bool suppressed) {
  if (aaFactor <= 1) return false;
  if (aaFactor == 2) return true;
  return !suppressed;
}

}  // namespace vesper
