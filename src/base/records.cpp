/*
 * Builds normalised rectangles and maps points through a Matrix with 32-bit wrapping arithmetic.
 * Each Fixed16 product is taken in 64 bits and shifted, and the terms are summed as unsigned
 * values, so overflow wraps instead of being undefined.
 */
#include "base/records.h"

#include <algorithm>

namespace vesper {

Rect Rect::FromCorners(Twips x1, Twips y1, Twips x2, Twips y2) {
  return Rect{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
}

namespace {
// (Fixed16 * twips) >> 16 without 32-bit overflow; the result wraps like the 32-bit field.
Twips FixedTimes(Fixed16 f, Twips v) {
  return static_cast<Twips>(static_cast<uint32_t>((static_cast<int64_t>(f) * v) >> 16));
}
}  // namespace

Twips Matrix::MapX(Twips x, Twips y) const {
  return static_cast<Twips>(static_cast<uint32_t>(FixedTimes(a, x)) +
                            static_cast<uint32_t>(FixedTimes(c, y)) + static_cast<uint32_t>(tx));
}

Twips Matrix::MapY(Twips x, Twips y) const {
  return static_cast<Twips>(static_cast<uint32_t>(FixedTimes(b, x)) +
                            static_cast<uint32_t>(FixedTimes(d, y)) + static_cast<uint32_t>(ty));
}

}  // namespace vesper
