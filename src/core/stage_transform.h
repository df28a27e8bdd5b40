// The stage transform: movie twips to device sub-pixels (2^quality sub-pixels per pixel
// on each axis), from the view rectangle, the client area, the quality and the scale
// mode; and its inverse for client points, which zooming and panning need.
#pragma once

#include "core/stage_driver.h"
#include "movie/records.h"

namespace vesper {

// Sub-pixels per pixel on each axis: 1, 2 or 4.
inline int SupersampleFactor(int quality) { return 1 << (quality < 0 ? 0 : quality > 2 ? 2 : quality); }

// `p.view` must not be empty. An empty client area uses the view's own size in pixels.
Matrix ComputeStageMatrix(const ViewParams& p);

// A client point (pixels) mapped back through the stage matrix into twips.
void ClientToTwips(const Matrix& stage, int quality, int x, int y, Twips& tx, Twips& ty);

}  // namespace vesper
