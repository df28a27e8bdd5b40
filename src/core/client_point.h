// Client pixels to movie twips: the inverse of the stage transform, for pointer input,
// zooming and panning.
#pragma once

#include "base/records.h"
#include "core/stage_driver.h"

namespace vesper {

// The stage matrix (twips to device sub-pixels) for these view parameters.
Matrix StageMatrixFor(const ViewParams& p);

// A client point (pixels) mapped back through a stage matrix into twips.
void ClientToTwips(const Matrix& stage, int quality, int x, int y, Twips& tx, Twips& ty);

// Both at once.
void ClientToTwips(const ViewParams& p, int x, int y, Twips& tx, Twips& ty);

}  // namespace vesper
