#include "render/fill_color_lut.h"

namespace vesper {

namespace {

void BuildChannel(uint8_t* table, int mul, int add) {
  for (int i = 0; i < 256; ++i) {
    int v = add * 256 + mul * i;
    table[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 65535 ? 255 : v >> 8);
  }
}

}  // namespace

ColorLUT BuildColorLUT(const ColorXform& cx, bool fillTransparent) {
  ColorLUT lut;
  BuildChannel(lut.r, cx.rMul, cx.rAdd);
  BuildChannel(lut.g, cx.gMul, cx.gAdd);
  BuildChannel(lut.b, cx.bMul, cx.bAdd);
  BuildChannel(lut.a, cx.aMul, cx.aAdd);
  lut.a[0] = 0;
  lut.alpha = XformLowersAlpha(cx) || fillTransparent;
  return lut;
}

}  // namespace vesper
