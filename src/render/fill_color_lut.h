// ColorLUT: a colour transform turned into per-channel lookup tables, applied to bitmap
// pixels after sampling.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "render/color_record.h"
#include "render/pixel_value.h"

namespace vesper {

struct ColorLUT {
  uint8_t r[256], g[256], b[256], a[256];
  // Alpha must be handled: pixels are unpremultiplied before the lookup and premultiplied
  // after it.
  bool alpha = false;
};

// Entry i of a channel = clamp(((add << 8) + mul * i) >> 8) to 0..255; A's entry 0 is 0.
// Terms the transform's flags leave out count as multiplier 256 and add 0.
// `alpha` is set when the alpha multiplier is below 256, the alpha add term is negative,
// or the fill is transparent anyway.
ColorLUT BuildColorLUT(const ColorXform& cx, bool fillTransparent);


inline Pixel64 ApplyColorLUT(const ColorLUT& lut, Pixel64 p) {
  uint32_t b = p.b() & 0xFF, g = p.g() & 0xFF, r = p.r() & 0xFF, a = p.a() & 0xFF;
  if (!lut.alpha) return Pixel64::FromBGRA(lut.b[b], lut.g[g], lut.r[r], lut.a[a]);
  uint32_t a2 = lut.a[a];
  if (a2 == 0) return Pixel64{};
  uint32_t k = 65280 / a;  // a > 0 here: lut.a[0] is 0
  auto map = [&](const uint8_t* table, uint32_t c) {
    uint32_t straight = (c * k) >> 8;
    // Colour above alpha (not validly premultiplied) is capped, not read past the table.
    return (table[straight > 255 ? 255 : straight] * (a2 + 1)) >> 8;
  };
  return Pixel64::FromBGRA(map(lut.b, b), map(lut.g, g), map(lut.r, r), a2);
}

}  // namespace vesper
