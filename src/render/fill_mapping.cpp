#include "render/fill_mapping.h"

#include <algorithm>
#include <cmath>

namespace vesper {

namespace {

struct Affine {
  double a, b, c, d, tx, ty;  // x' = a x + c y + tx, y' = b x + d y + ty
};

Affine FromMatrix(const Matrix& m) {
  return {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0,
          static_cast<double>(m.tx), static_cast<double>(m.ty)};
}

// first, then second
Affine Then(const Affine& f, const Affine& s) {
  return {s.a * f.a + s.c * f.b,         s.b * f.a + s.d * f.b,
          s.a * f.c + s.c * f.d,         s.b * f.c + s.d * f.d,
          s.a * f.tx + s.c * f.ty + s.tx, s.b * f.tx + s.d * f.ty + s.ty};
}

// Keeps every term far enough from the int64 range that x * term + y * term cannot
// overflow for any 16-bit device coordinate.
int64_t ToFixed(double v) {
  constexpr double kLimit = 9.0e14;  // about 2^49.7
  return static_cast<int64_t>(std::llround(std::clamp(v, -kLimit, kLimit)));
}

}  // namespace

std::optional<FillMapping> MakeFillMapping(const Matrix& fill, const Matrix& device,
                                           int aaFactor, int unitShift) {
  Affine dev = FromMatrix(device);
  double f = aaFactor > 0 ? aaFactor : 1;
  dev = {dev.a / f, dev.b / f, dev.c / f, dev.d / f, dev.tx / f, dev.ty / f};
  Affine m = Then(FromMatrix(fill), dev);  // fill space -> device pixels
  double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return std::nullopt;
  // Inverse: device pixel -> fill space.
  double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  double itx = -(ia * m.tx + ic * m.ty), ity = -(ib * m.tx + id * m.ty);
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
