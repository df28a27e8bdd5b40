// The view matrix: movie twips to device sub-pixels, from the movie frame, the window,
// the quality level and the scale mode.
#pragma once

#include "base/records.h"
#include "render/rasterizer.h"

namespace vesper {

// Scale mode flags: the low four bits pick the mode, the others the alignment.
enum ScaleMode : int {
  kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3,
  kAlignLeft = 16, kAlignRight = 32, kAlignTop = 64, kAlignBottom = 128,
};

// Quality codes: the low two bits are the level (0 LOW, 1 MEDIUM, 2 HIGH).
enum Quality : int {
  kQualityLow = 0, kQualityMedium = 1, kQualityHigh = 2,
  kQualityAutoLow = 8, kQualityAutoMedium = 9, kQualityAutoHigh = 10, kQualityBest = 0x12,
};
inline int QualityLevel(int quality) { return (quality & 3) > 2 ? 2 : quality & 3; }
inline int AAFactorFor(int quality) { return 1 << QualityLevel(quality); }

// `window` in pixels; an empty window uses the movie frame divided by 20.
Matrix ComputeViewMatrix(const Rect& movie, IntRect window, int quality, int scaleMode);

}  // namespace vesper
