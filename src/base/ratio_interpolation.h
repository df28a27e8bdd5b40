// Values between a start and an end at a morph ratio (0..65535, a 16.16 fraction below
// 1.0): s + ((e - s) * r >> 16). The product is taken in 64 bits, so start and end may
// lie anywhere in the 32-bit range; the result always lies between them.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace vesper {

inline int32_t InterpolateAtRatio(int32_t s, int32_t e, uint16_t ratio) {
  return static_cast<int32_t>(s + (((int64_t(e) - s) * ratio) >> 16));
}

inline uint8_t InterpolateAtRatio(uint8_t s, uint8_t e, uint16_t ratio) {
  return static_cast<uint8_t>(InterpolateAtRatio(int32_t(s), int32_t(e), ratio));
}

inline RGBA InterpolateAtRatio(const RGBA& s, const RGBA& e, uint16_t ratio) {
  return RGBA{InterpolateAtRatio(s.r, e.r, ratio), InterpolateAtRatio(s.g, e.g, ratio),
              InterpolateAtRatio(s.b, e.b, ratio), InterpolateAtRatio(s.a, e.a, ratio)};
}

// Element by element.
inline Matrix InterpolateAtRatio(const Matrix& s, const Matrix& e, uint16_t ratio) {
  return Matrix{InterpolateAtRatio(s.a, e.a, ratio),   InterpolateAtRatio(s.b, e.b, ratio),
                InterpolateAtRatio(s.c, e.c, ratio),   InterpolateAtRatio(s.d, e.d, ratio),
                InterpolateAtRatio(s.tx, e.tx, ratio), InterpolateAtRatio(s.ty, e.ty, ratio)};
}

// Corner by corner; an empty rectangle at either end gives the other one.
inline Rect InterpolateAtRatio(const Rect& s, const Rect& e, uint16_t ratio) {
  if (s.IsEmpty()) return e;
  if (e.IsEmpty()) return s;
  return Rect{InterpolateAtRatio(s.xmin, e.xmin, ratio), InterpolateAtRatio(s.xmax, e.xmax, ratio),
              InterpolateAtRatio(s.ymin, e.ymin, ratio), InterpolateAtRatio(s.ymax, e.ymax, ratio)};
}

}  // namespace vesper
