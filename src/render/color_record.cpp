/*
 * Colour transform helpers on straight RGBA: a per-channel multiply, then an add, then a clamp,
 * plus checks for a transform that changes nothing or can make a colour translucent.
 */
#include "render/color_record.h"

#include <algorithm>

namespace vesper {

namespace {
uint8_t Channel(int c, int mul, int add, bool hasMul, bool hasAdd) {
  int v = c;
  // Multipliers are 8.8 fixed point, so 256 keeps the channel; for example 200 * 128 >> 8 gives
  // 100, and then the add applies before clamping.
  if (hasMul) v = (c * mul) >> 8;
  if (hasAdd) v += add;
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}
}  // namespace

bool IsIdentity(const ColorXform& cx) {
  bool mulIdentity = !(cx.flags & ColorXform::kHasMul) ||
                     (cx.rMul == 256 && cx.gMul == 256 && cx.bMul == 256 && cx.aMul == 256);
  bool addIdentity = !(cx.flags & ColorXform::kHasAdd) ||
                     (cx.rAdd == 0 && cx.gAdd == 0 && cx.bAdd == 0 && cx.aAdd == 0);
  return mulIdentity && addIdentity;
}

bool CanLowerAlpha(const ColorXform& cx) {
  // Only the alpha terms count here, because colour channels never change opacity.
  return ((cx.flags & ColorXform::kHasMul) && cx.aMul < 256) ||
         ((cx.flags & ColorXform::kHasAdd) && cx.aAdd < 0);
}

RGBA ApplyColorXform(const ColorXform& cx, RGBA c) {
  bool m = cx.flags & ColorXform::kHasMul, a = cx.flags & ColorXform::kHasAdd;
  return RGBA{Channel(c.r, cx.rMul, cx.rAdd, m, a), Channel(c.g, cx.gMul, cx.gAdd, m, a),
              Channel(c.b, cx.bMul, cx.bAdd, m, a), Channel(c.a, cx.aMul, cx.aAdd, m, a)};
}

}  // namespace vesper
