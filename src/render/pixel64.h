// The working pixel of the renderer: premultiplied B, G, R, A in four 16-bit lanes held
// as two 32-bit words, so that two channels are handled by one 32-bit operation with the
// mask 0x00FF00FF. Every lane holds 0..255 (sums of up to 256 pixels fit while
// accumulating anti-aliasing samples).
#pragma once

#include <cstdint>

namespace vesper {

struct Pixel64 {
  uint32_t bg = 0;  // B + (G << 16)
  uint32_t ra = 0;  // R + (A << 16)

  static constexpr uint32_t kLaneMask = 0x00FF00FF;

  static constexpr Pixel64 FromBGRA(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return Pixel64{b | (g << 16), r | (a << 16)};
  }
  uint32_t b() const { return bg & 0xFFFF; }
  uint32_t g() const { return bg >> 16; }
  uint32_t r() const { return ra & 0xFFFF; }
  uint32_t a() const { return ra >> 16; }
  bool IsOpaque() const { return a() == 255; }
  friend bool operator==(const Pixel64&, const Pixel64&) = default;
};

// Source-over of premultiplied `s` onto `d`: d = s + d * (256 - s.A) / 256 per lane.
inline Pixel64 BlendOver(Pixel64 s, Pixel64 d) {
  uint32_t k = 256 - s.a();
  return Pixel64{(s.bg + ((d.bg * k) >> 8)) & Pixel64::kLaneMask,
                 (s.ra + ((d.ra * k) >> 8)) & Pixel64::kLaneMask};
}

// Premultiplies straight colour lanes: c * (A + 1) >> 8; alpha 0 clears the colour.
inline Pixel64 Premultiply(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
  if (a == 0) return Pixel64{};
  if (a < 255) {
    b = (b * (a + 1)) >> 8;
    g = (g * (a + 1)) >> 8;
    r = (r * (a + 1)) >> 8;
  }
  return Pixel64::FromBGRA(b, g, r, a);
}

// Packs into the 32-bit destination word B + (G << 8) + (R << 16) + (A << 24).
inline uint32_t PackBGRA32(Pixel64 p) {
  return (p.bg & 0xFF) | ((p.bg >> 8) & 0xFF00) | ((p.ra & 0xFF) << 16) | ((p.ra >> 16) << 24);
}
inline Pixel64 UnpackBGRA32(uint32_t w) {
  return Pixel64{(w & 0xFF) | ((w & 0xFF00) << 8), ((w >> 16) & 0xFF) | ((w >> 24) << 16)};
}

}  // namespace vesper
