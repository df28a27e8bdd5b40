/*
 * Composes, inverts and back-maps 16.16 matrices and 8.8 colour transforms. Concat multiplies
 * Fixed16 pairs in 64 bits and clamps the result to int32. Inversion converts to an AffineMap of
 * doubles, inverts there and saturates back. InverseMapPoint does not build the inverse; it solves
 * the 2x2 system directly and rejects singular maps and results beyond ±2e9 twips.
 */
#include "base/matrix_math.h"

#include <algorithm>
#include <cmath>

#include "base/saturating.h"

namespace vesper {

namespace {
Fixed16 Mul(Fixed16 a, Fixed16 b, Fixed16 c, Fixed16 d) {
  // The sum of both 16.16 products is taken before the shift: 0x10000*0x10000 + 0 gives 2^32 >> 16
  // = 0x10000, so 1.0 × 1.0 = 1.0.
  int64_t v = (int64_t(a) * b + int64_t(c) * d) >> 16;
  return static_cast<Fixed16>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
}  // namespace

Matrix Concat(const Matrix& inner, const Matrix& outer) {
  Matrix m;
  m.a = Mul(outer.a, inner.a, outer.c, inner.b);
  m.b = Mul(outer.b, inner.a, outer.d, inner.b);
  m.c = Mul(outer.a, inner.c, outer.c, inner.d);
  m.d = Mul(outer.b, inner.c, outer.d, inner.d);
  // The new translation is inner's offset mapped through outer, so it follows MapX's 32-bit wrap
  // rather than the clamp used for a..d.
  m.tx = outer.MapX(inner.tx, inner.ty);
  m.ty = outer.MapY(inner.tx, inner.ty);
  return m;
}

ColorXform Concat(const ColorXform& inner, const ColorXform& outer) {
  // flags & 3 tests kHasMul|kHasAdd; a transform with neither acts as the identity, so the other
  // side is returned unchanged.
  if (!(inner.flags & 3)) return outer;
  if (!(outer.flags & 3)) return inner;
  ColorXform r;
  r.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  auto mul = [](const ColorXform& x, int16_t m) { return (x.flags & ColorXform::kHasMul) ? m : int16_t(256); };
  auto add = [](const ColorXform& x, int16_t a) { return (x.flags & ColorXform::kHasAdd) ? a : int16_t(0); };
  auto one = [&](int16_t im, int16_t ia, int16_t om, int16_t oa, int16_t& rm, int16_t& ra) {
    int32_t iM = mul(inner, im), iA = add(inner, ia), oM = mul(outer, om), oA = add(outer, oa);
    // Inner applies first: v*iM/256 + iA, then outer scales that by oM and adds oA. So multipliers
    // compose as 8.8 products (128 and 512 give 65536 >> 8 = 256), and the inner add is scaled by
    // the outer multiplier.
    rm = Clamp16((iM * oM) >> 8);
    ra = Clamp16(((iA * oM) >> 8) + oA);
  };
  one(inner.rMul, inner.rAdd, outer.rMul, outer.rAdd, r.rMul, r.rAdd);
  one(inner.gMul, inner.gAdd, outer.gMul, outer.gAdd, r.gMul, r.gAdd);
  one(inner.bMul, inner.bAdd, outer.bMul, outer.bAdd, r.bMul, r.bAdd);
  one(inner.aMul, inner.aAdd, outer.aMul, outer.aAdd, r.aMul, r.aAdd);
  return r;
}

AffineMap AffineMap::FromMatrix(const Matrix& m) {
  return {m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0,
          static_cast<double>(m.tx), static_cast<double>(m.ty)};
}

AffineMap Then(const AffineMap& f, const AffineMap& s) {
  return {s.a * f.a + s.c * f.b,         s.b * f.a + s.d * f.b,
          s.a * f.c + s.c * f.d,         s.b * f.c + s.d * f.d,
          s.a * f.tx + s.c * f.ty + s.tx, s.b * f.tx + s.d * f.ty + s.ty};
}

bool IsSingular(double det) { return !std::isfinite(det) || std::fabs(det) < 1e-12; }

std::optional<AffineMap> Inverse(const AffineMap& m) {
  double det = m.Determinant();
  if (IsSingular(det)) return std::nullopt;
  AffineMap r;
  r.a = m.d / det;
  r.b = -m.b / det;
  r.c = -m.c / det;
  r.d = m.a / det;
  // The inverse translation is -(A^-1 · t), computed with the already inverted linear part.
  r.tx = -(r.a * m.tx + r.c * m.ty);
  r.ty = -(r.b * m.tx + r.d * m.ty);
  return r;
}

bool InvertMatrix(const Matrix& m, Matrix& out) {
  out = Matrix{};
  std::optional<AffineMap> inverse = Inverse(AffineMap::FromMatrix(m));
  if (!inverse) return false;
  out.a = SaturateRound32(inverse->a * 65536.0);
  out.b = SaturateRound32(inverse->b * 65536.0);
  out.c = SaturateRound32(inverse->c * 65536.0);
  out.d = SaturateRound32(inverse->d * 65536.0);
  out.tx = SaturateRound32(inverse->tx);
  out.ty = SaturateRound32(inverse->ty);
  return true;
}

bool InverseMapPoint(const Matrix& m, Twips x, Twips y, Twips& outX, Twips& outY) {
  const AffineMap f = AffineMap::FromMatrix(m);
  const double det = f.Determinant();
  if (IsSingular(det)) return false;
  // Solved from the offsets to the translation rather than through the inverse's own
  // translation: one rounding fewer for points far from the origin.
  const double dx = static_cast<double>(x) - f.tx, dy = static_cast<double>(y) - f.ty;
  // Cramer's rule on (dx, dy). For a = d = 2.0 and b = c = 0 (det 4), dx = 100 gives lx = 2*100/4
  // = 50.
  const double lx = (f.d * dx - f.c * dy) / det;
  const double ly = (f.a * dy - f.b * dx) / det;
  // The ±2e9 bound keeps lround's result inside the int32 Twips range.
  if (!std::isfinite(lx) || !std::isfinite(ly) || std::fabs(lx) > 2e9 || std::fabs(ly) > 2e9)
    return false;
  outX = static_cast<Twips>(std::lround(lx));
  outY = static_cast<Twips>(std::lround(ly));
  return true;
}

}  // namespace vesper
