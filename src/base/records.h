// Geometric and colour records shared by every part of the player, in their in-memory
// form. Their file encodings are read by MovieReader and written by MovieBuilder.
#pragma once

#include <cstdint>

namespace vesper {

using Twips = int32_t;    // 1/20 pixel
using Fixed16 = int32_t;  // signed 16.16; 0x10000 = 1.0

constexpr int kTwipsPerPixel = 20;
constexpr Fixed16 kFixedOne = 0x10000;

// xmin, xmax, ymin, ymax in twips. The empty rectangle has every field at kEmptyCoord
// (2^27 - 1), which stays clear of overflow when two rectangles are combined.
struct Rect {
  static constexpr Twips kEmptyCoord = 0x07FFFFFF;
  Twips xmin = kEmptyCoord;
  Twips xmax = kEmptyCoord;
  Twips ymin = kEmptyCoord;
  Twips ymax = kEmptyCoord;

  static Rect Empty() { return Rect{}; }
  // Orders each axis so that min <= max.
  static Rect FromCorners(Twips x1, Twips y1, Twips x2, Twips y2);
  bool IsEmpty() const { return xmin == kEmptyCoord; }
  int WidthPixels() const { return (xmax - xmin) / kTwipsPerPixel; }
  int HeightPixels() const { return (ymax - ymin) / kTwipsPerPixel; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty; a, b, c, d are Fixed16 and each product with a
// coordinate is (value * coordinate) >> 16; tx, ty in twips.
struct Matrix {
  Fixed16 a = kFixedOne;
  Fixed16 b = 0;
  Fixed16 c = 0;
  Fixed16 d = kFixedOne;
  Twips tx = 0;
  Twips ty = 0;

  static Matrix Identity() { return Matrix{}; }
  bool IsIdentity() const { return *this == Matrix{}; }
  Twips MapX(Twips x, Twips y) const;
  Twips MapY(Twips x, Twips y) const;
  friend bool operator==(const Matrix&, const Matrix&) = default;
};

// Multipliers are signed 8.8 (256 = 1.0); add terms are in colour units (0..255 scale).
struct ColorXform {
  static constexpr uint16_t kHasMul = 1;
  static constexpr uint16_t kHasAdd = 2;
  uint16_t flags = 0;
  int16_t aMul = 256, aAdd = 0;
  int16_t rMul = 256, rAdd = 0;
  int16_t gMul = 256, gAdd = 0;
  int16_t bMul = 256, bAdd = 0;

  static ColorXform Identity() { return ColorXform{}; }
  friend bool operator==(const ColorXform&, const ColorXform&) = default;
};

// One colour, bytes in memory order R, G, B, A.
struct RGBA {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const RGBA&, const RGBA&) = default;
};

// The 16-bit-lane reading form used by shape styles: channels in the order B, G, R, A.
struct Color16 {
  uint16_t b = 0, g = 0, r = 0, a = 255;
  friend bool operator==(const Color16&, const Color16&) = default;
};

}  // namespace vesper
