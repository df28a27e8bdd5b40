/*
 * Maps client pixels to twips by undoing the stage matrix's per-axis scale and offset. The pixel
 * is first multiplied by AAFactorFor(quality), because the matrix maps to device sub-pixels.
 */
#include "core/client_point.h"

#include <algorithm>
#include <cstdint>

#include "render/view_matrix.h"

namespace vesper {

Matrix StageMatrixFor(const ViewParams& p) {
  return ComputeViewMatrix(p.view, IntRect{0, 0, p.client.width, p.client.height}, p.quality,
                           p.scaleMode);
}

void ClientToTwips(const Matrix& stage, int quality, int x, int y, Twips& tx, Twips& ty) {
  const int64_t s = AAFactorFor(quality);
  const int64_t a = std::max<int64_t>(1, stage.a), d = std::max<int64_t>(1, stage.d);
  tx = static_cast<Twips>(((int64_t{x} * s - stage.tx) << 16) / a);
  ty = static_cast<Twips>(((int64_t{y} * s - stage.ty) << 16) / d);
}

void ClientToTwips(const ViewParams& p, int x, int y, Twips& tx, Twips& ty) {
  ClientToTwips(StageMatrixFor(p), p.quality, x, y, tx, ty);
}

}  // namespace vesper
