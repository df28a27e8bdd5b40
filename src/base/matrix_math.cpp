#include "base/matrix_math.h"

#include <algorithm>

namespace vesper {

namespace {
Fixed16 Mul(Fixed16 a, Fixed16 b, Fixed16 c, Fixed16 d) {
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
  m.tx = outer.MapX(inner.tx, inner.ty);
  m.ty = outer.MapY(inner.tx, inner.ty);
  return m;
}

ColorXform Concat(const ColorXform& inner, const ColorXform& outer) {
  if (!(inner.flags & 3)) return outer;
  if (!(outer.flags & 3)) return inner;
  ColorXform r;
  r.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  auto mul = [](const ColorXform& x, int16_t m) { return (x.flags & ColorXform::kHasMul) ? m : int16_t(256); };
  auto add = [](const ColorXform& x, int16_t a) { return (x.flags & ColorXform::kHasAdd) ? a : int16_t(0); };
  auto one = [&](int16_t im, int16_t ia, int16_t om, int16_t oa, int16_t& rm, int16_t& ra) {
    int32_t iM = mul(inner, im), iA = add(inner, ia), oM = mul(outer, om), oA = add(outer, oa);
    rm = Clamp16((iM * oM) >> 8);
    ra = Clamp16(((iA * oM) >> 8) + oA);
  };
  one(inner.rMul, inner.rAdd, outer.rMul, outer.rAdd, r.rMul, r.rAdd);
  one(inner.gMul, inner.gAdd, outer.gMul, outer.gAdd, r.gMul, r.gAdd);
  one(inner.bMul, inner.bAdd, outer.bMul, outer.bAdd, r.bMul, r.bAdd);
  one(inner.aMul, inner.aAdd, outer.aMul, outer.aAdd, r.aMul, r.aAdd);
  return r;
}

}  // namespace vesper
