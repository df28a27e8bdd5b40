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

// At 100 % (noScale) a pixel is exactly 20 twips, a ratio no 16.16 scale holds: its
// truncation would put an edge at 200 twips a sub-pixel early. Drawing then maps points
// to stage twips with the node matrices and from there to sub-pixels with this exact
// division, so every whole pixel lands on a pixel boundary, at any distance.
struct ExactView {
  int factor = 0;  // sub-pixels per pixel; 0 when the scale mode is not noScale
  Twips tx = 0, ty = 0;  // sub-pixels; the same translation as the view matrix

  bool active() const { return factor != 0; }
  // Stage twips to device sub-pixels, rounding down.
  Twips MapX(Twips x) const { return Scale(x) + tx; }
  Twips MapY(Twips y) const { return Scale(y) + ty; }

 private:
  Twips Scale(Twips v) const;
};

ExactView ComputeExactView(const Rect& movie, IntRect window, int quality, int scaleMode);

}  // namespace vesper
