// Where a device pixel lands in a fill's own space (gradient square or bitmap image).
#pragma once

#include <cstdint>
#include <optional>

#include "base/records.h"

namespace vesper {

// Fill-space units per fill-space unit of the movie: gradients measure in gradient twips
// times 256, bitmaps in image pixels times 65536 (16.16).
constexpr int kGradientUnitShift = 8;
constexpr int kBitmapUnitShift = 16;

// Affine map from device pixel (x, y) (the pixel's top-left corner) to fill space, with
// 16 extra fraction bits for exact stepping: the fill-space value of pixel (x, y) is
//   u = (u0 + x * dudx + y * dudy) >> 16,  v = (v0 + x * dvdx + y * dvdy) >> 16.
struct FillMapping {
  int64_t u0 = 0, v0 = 0;
  int64_t dudx = 0, dvdx = 0;
  int64_t dudy = 0, dvdy = 0;

  int64_t URaw(int x, int y) const { return u0 + x * dudx + y * dudy; }
  int64_t VRaw(int x, int y) const { return v0 + x * dvdx + y * dvdy; }
};

// The inverse of fill matrix (fill space -> shape twips) followed by the node's device
// matrix (twips -> sub-pixels) scaled by 1 / aaFactor, in units of 2^unitShift per fill
// unit. Nothing when the combined matrix cannot be inverted (a fill squashed flat).
std::optional<FillMapping> MakeFillMapping(const Matrix& fill, const Matrix& device,
                                           int aaFactor, int unitShift);

// Bitmap smoothing: on when the rasterizer allows it, the fill type does not ask for
// unsmoothed sampling (bit 0x02), and the mapping is not an unrotated 1:1 horizontal copy.
bool WantsSmoothing(bool smoothingAllowed, uint8_t fillType, const FillMapping& bitmapMapping);

// Whether the rasterizer may smooth bitmaps: MEDIUM always, HIGH unless the player core
// suppresses it (BEST never has it suppressed), LOW never.
bool SmoothingAllowed(int aaFactor, bool suppressed);

}  // namespace vesper
