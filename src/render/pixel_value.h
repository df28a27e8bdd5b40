// Pixel64: the working pixel of every painter. Four 16-bit lanes B, G, R, A, each holding
// 0..255, colour lanes premultiplied by alpha. Stored as two 32-bit words so that two
// lanes are handled with one multiply under the mask 0x00FF00FF:
//   bg = B | G << 16,   ra = R | A << 16.
#pragma once

#include <cstdint>

namespace vesper {

constexpr uint32_t kLaneMask = 0x00FF00FF;

// Spans are painted in chunks of at most this many pixels (stack buffers).
constexpr int kSpanChunk = 256;

struct Pixel64 {
  uint32_t bg = 0;
  uint32_t ra = 0;

  static constexpr Pixel64 FromBGRA(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return Pixel64{b | (g << 16), r | (a << 16)};
  }
  // From a word laid out A << 24 | R << 16 | G << 8 | B (already premultiplied).
  static constexpr Pixel64 FromWord(uint32_t w) {
    return FromBGRA(w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF, w >> 24);
  }
  constexpr uint32_t b() const { return bg & 0xFFFF; }
  constexpr uint32_t g() const { return bg >> 16; }
  constexpr uint32_t r() const { return ra & 0xFFFF; }
  constexpr uint32_t a() const { return ra >> 16; }
  constexpr uint32_t ToWord() const {
    return (b() & 0xFF) | (g() & 0xFF) << 8 | (r() & 0xFF) << 16 | (a() & 0xFF) << 24;
  }
  friend constexpr bool operator==(const Pixel64&, const Pixel64&) = default;
};

// Premultiplies straight colour: colour lanes become c * (A + 1) >> 8; alpha 0 clears them.
constexpr Pixel64 Premultiply(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  if (a == 0) return Pixel64{};
  if (a >= 255) return Pixel64::FromBGRA(b, g, r, 255);
  return Pixel64::FromBGRA(b * (a + 1) >> 8, g * (a + 1) >> 8, r * (a + 1) >> 8, a);
}

// Source-over of premultiplied `s` onto `d`: d = s + d * (256 - s.A) / 256 per lane.
inline void BlendOver(Pixel64& d, Pixel64 s) {
  uint32_t k = 256 - (s.ra >> 16);
  d.bg = (s.bg + ((d.bg * k) >> 8)) & kLaneMask;
  d.ra = (s.ra + ((d.ra * k) >> 8)) & kLaneMask;
}

// Blends `src` over `dst` for n pixels.
inline void BlendSpanOver(Pixel64* dst, const Pixel64* src, int n) {
  for (int i = 0; i < n; ++i) BlendOver(dst[i], src[i]);
}

// Blends one constant colour over n pixels.
inline void BlendColorOver(Pixel64* dst, Pixel64 s, int n) {
  uint32_t k = 256 - (s.ra >> 16);
  for (int i = 0; i < n; ++i) {
    dst[i].bg = (s.bg + ((dst[i].bg * k) >> 8)) & kLaneMask;
    dst[i].ra = (s.ra + ((dst[i].ra * k) >> 8)) & kLaneMask;
  }
}

// Scales every lane by w / 256 (w in 0..256): partial coverage of anti-aliased pixels.
inline Pixel64 ScaleLanes(Pixel64 p, uint32_t w) {
  return Pixel64{((p.bg * w) >> 8) & kLaneMask, ((p.ra * w) >> 8) & kLaneMask};
}

}  // namespace vesper
