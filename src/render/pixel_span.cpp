/*
 * Default span behaviour for fill painters: PaintSpan, BlendSpan and CoverSpan split a run into
 * kSpanChunk-pixel chunks, sample each with the subclass's SampleSpan, then write or blend it.
 * PixelAt reuses ComputePixel, a one-pixel SampleSpan, behind a one-entry cache.
 */
#include "render/pixel_span.h"

#include <algorithm>

namespace vesper {

void FillPainter::PaintSpan(const PixelTarget& target, int y, int x0, int x1) {
  Pixel64 buf[kSpanChunk];
  while (x0 < x1) {
    int n = std::min(x1 - x0, kSpanChunk);
    SampleSpan(y, x0, x0 + n, buf);
    WriteSpan(target, y, x0, x0 + n, buf);
    x0 += n;
  }
}

void FillPainter::BlendSpan(int y, int x0, int x1, Pixel64* buf) {
  // Opaque pixels hide the buffer, so a single SampleSpan straight into buf replaces it without a
  // temporary chunk.
  if (opaque_) {
    SampleSpan(y, x0, x1, buf);
    return;
  }
  Pixel64 src[kSpanChunk];
  while (x0 < x1) {
    int n = std::min(x1 - x0, kSpanChunk);
    SampleSpan(y, x0, x0 + n, src);
    BlendSpanOver(buf, src, n);
    x0 += n;
    buf += n;
  }
}

Pixel64 FillPainter::ComputePixel(int x, int y) {
  Pixel64 p;
  SampleSpan(y, x, x + 1, &p);
  return p;
}

Pixel64 FillPainter::PixelAt(int x, int y) {
  // The low 16 bits of x go below y: x = 5, y = 3 gives 0x00030005.
  uint32_t key = (static_cast<uint32_t>(x) & 0xFFFF) | static_cast<uint32_t>(y) << 16;
  if (key != cacheKey_) {
    cached_ = ComputePixel(x, y);
    cacheKey_ = key;
  }
  return cached_;
}

void CoverSpan(const PixelTarget& target, FillPainter& painter, int y, int x0, int x1,
               const uint16_t* coverage) {
  if (!coverage && painter.opaque()) {
    painter.PaintSpan(target, y, x0, x1);
    return;
  }
  Pixel64 src[kSpanChunk];
  while (x0 < x1) {
    int n = std::min(x1 - x0, kSpanChunk);
    painter.SampleSpan(y, x0, x0 + n, src);
    if (coverage) {
      // Coverage is clamped to 256 (full), so a lane is never scaled above its sampled value.
      for (int i = 0; i < n; ++i) src[i] = ScaleLanes(src[i], std::min<uint32_t>(coverage[i], 256));
      coverage += n;
    }
    BlendSpanInto(target, y, x0, x0 + n, src);
    x0 += n;
  }
}

}  // namespace vesper
