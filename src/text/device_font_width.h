// The horizontal stretch of device-font text: a font whose run is scaled horizontally
// differently from vertically is made that much wider or narrower.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace vesper {

// Font width for a horizontal stretch factor (16.16): the factor times the font's average
// character width when it differs from 1 by more than 128/65536, else 0 (the face's own).
inline int StretchedFontWidth(int32_t stretch16, int averageWidth) {
  if (std::llabs(int64_t(stretch16) - 65536) <= 128) return 0;
  return static_cast<int>((int64_t(stretch16) * averageWidth) >> 16);
}

}  // namespace vesper
