// Doubles to 32-bit integers without undefined behaviour: values past the int32 range
// stick at its ends and NaN gives 0.
#pragma once

#include <cmath>
#include <cstdint>

namespace vesper {

// Truncated toward zero.
inline int32_t SaturateTrunc32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Rounded to the nearest value, halves away from zero.
inline int32_t SaturateRound32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::llround(v));
}

}  // namespace vesper
