// Span helpers over Pixel64, the working pixel (render/pixel64.h): premultiplied B, G, R,
// A in 16-bit lanes, two lanes per 32-bit word under the mask 0x00FF00FF.
#pragma once

#include <cstdint>

#include "render/pixel64.h"

namespace vesper {

// Spans are painted in chunks of at most this many pixels (stack buffers).
constexpr int kSpanChunk = 256;

// Blends `src` over `dst` for n pixels.
inline void BlendSpanOver(Pixel64* dst, const Pixel64* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = BlendOver(src[i], dst[i]);
}

// Blends one constant colour over n pixels.
inline void BlendColorOver(Pixel64* dst, Pixel64 s, int n) {
  uint32_t k = 256 - s.a();
  for (int i = 0; i < n; ++i) {
    dst[i].bg = (s.bg + ((dst[i].bg * k) >> 8)) & Pixel64::kLaneMask;
    dst[i].ra = (s.ra + ((dst[i].ra * k) >> 8)) & Pixel64::kLaneMask;
  }
}

// Scales every lane by w / 256 (w in 0..256): partial coverage of anti-aliased pixels.
inline Pixel64 ScaleLanes(Pixel64 p, uint32_t w) {
  return Pixel64{((p.bg * w) >> 8) & Pixel64::kLaneMask, ((p.ra * w) >> 8) & Pixel64::kLaneMask};
}

}  // namespace vesper
