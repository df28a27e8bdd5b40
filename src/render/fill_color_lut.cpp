/*
 * Builds the four 256-entry channel tables of a ColorLUT from a colour transform, clamping each
 * entry to a byte, and records whether alpha needs the unpremultiply path.
 */
#include "render/fill_color_lut.h"

namespace vesper {

namespace {

void BuildChannel(uint8_t* table, int mul, int add) {
  for (int i = 0; i < 256; ++i) {
    int v = add * 256 + mul * i;
    // For example, mul 128 and add 16 give entry 100 = (4096 + 12800) >> 8 = 66.
    table[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 65535 ? 255 : v >> 8);
  }
}

}  // namespace

ColorLUT BuildColorLUT(const ColorXform& cx, bool fillTransparent) {
  ColorLUT lut;
  bool mul = cx.flags & ColorXform::kHasMul, add = cx.flags & ColorXform::kHasAdd;
  auto m = [&](int v) { return mul ? v : 256; };
  auto a = [&](int v) { return add ? v : 0; };
  BuildChannel(lut.r, m(cx.rMul), a(cx.rAdd));
  BuildChannel(lut.g, m(cx.gMul), a(cx.gAdd));
  BuildChannel(lut.b, m(cx.bMul), a(cx.bAdd));
  BuildChannel(lut.a, m(cx.aMul), a(cx.aAdd));
  lut.a[0] = 0;
  lut.alpha = CanLowerAlpha(cx) || fillTransparent;
  return lut;
}

}  // namespace vesper
