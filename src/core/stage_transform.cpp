/*
 * Builds the stage matrix from ViewParams and inverts it for client points. The scale is 16.16
 * device sub-pixels per twip, chosen by the scale mode's low bits. The translation places the view
 * by the alignment bits and snaps it down to whole pixels.
 */
#include "core/stage_transform.h"

#include <algorithm>
#include <cstdint>

namespace vesper {

namespace {

// Floor division for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Device position of `viewMin..viewMax` scaled by `scale` (16.16) in a box 0..device.
int64_t Translation(int64_t device, Twips viewMin, Twips viewMax, int64_t scale, bool pinLow,
                    bool pinHigh, int s) {
  int64_t t;
  // When only the low side is pinned, viewMin lands at device 0; when only the high side is
  // pinned, viewMax lands at the device edge; when neither or both are pinned, the view is
  // centred.
  if (pinLow && !pinHigh) {
    t = -((scale * viewMin) >> 16);
  } else if (pinHigh && !pinLow) {
    t = device - ((scale * viewMax) >> 16);
  } else {
    t = (device - ((scale * (int64_t{viewMin} + viewMax)) >> 16)) / 2;
  }
  // Rounds toward minus infinity to a multiple of s, so the view starts on a whole pixel; for
  // example t = -5 with s = 4 gives -8.
  return FloorDiv(t, s) * s;
}

}  // namespace

Matrix ComputeStageMatrix(const ViewParams& p) {
  const int s = SupersampleFactor(p.quality);
  // Sizes are raised to at least 16 so the scale divisions below never divide by zero.
  const int64_t viewW = std::max<int64_t>(16, int64_t{p.view.xmax} - p.view.xmin);
  const int64_t viewH = std::max<int64_t>(16, int64_t{p.view.ymax} - p.view.ymin);
  int64_t devW, devH;
  if (p.client.empty()) {
    devW = int64_t{p.view.xmax - p.view.xmin} / kTwipsPerPixel * s;
    devH = int64_t{p.view.ymax - p.view.ymin} / kTwipsPerPixel * s;
  } else {
    devW = int64_t{p.client.width} * s;
    devH = int64_t{p.client.height} * s;
  }
  devW = std::max<int64_t>(16, devW);
  devH = std::max<int64_t>(16, devH);
  int64_t sx = (devW << 16) / viewW;
  int64_t sy = (devH << 16) / viewH;
  switch (p.scaleMode & 0x0F) {
    case 0: sx = sy = std::min(sx, sy); break;  // showAll
    case 1: sx = sy = std::max(sx, sy); break;  // noBorder
    case 2: break;                              // exactFit
    // noScale ignores the client size: one pixel for every kTwipsPerPixel twips, times s
    // sub-pixels.
    default: sx = sy = (int64_t{s} << 16) / kTwipsPerPixel; break;  // noScale
  }
  Matrix m;
  m.a = static_cast<Fixed16>(sx);
  m.d = static_cast<Fixed16>(sy);
  m.tx = static_cast<Twips>(Translation(devW, p.view.xmin, p.view.xmax, sx,
                                        p.scaleMode & 16, p.scaleMode & 32, s));
  m.ty = static_cast<Twips>(Translation(devH, p.view.ymin, p.view.ymax, sy,
                                        p.scaleMode & 64, p.scaleMode & 128, s));
  return m;
}

void ClientToTwips(const Matrix& stage, int quality, int x, int y, Twips& tx, Twips& ty) {
  const int64_t s = SupersampleFactor(quality);
  // Scales are held at 1 or more, so a zero or negative matrix scale cannot make the division
  // fail.
  const int64_t a = std::max<int64_t>(1, stage.a), d = std::max<int64_t>(1, stage.d);
  tx = static_cast<Twips>(((int64_t{x} * s - stage.tx) << 16) / a);
  ty = static_cast<Twips>(((int64_t{y} * s - stage.ty) << 16) / d);
}

}  // namespace vesper
