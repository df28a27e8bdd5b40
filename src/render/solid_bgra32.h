// Flat solid colours into 32-bit destinations (formats 7 and 8: B + (G << 8) + (R << 16)
// + (A << 24), premultiplied). This backend finishes every record as a flat colour: solid
// records with their own colour; gradient and bitmap records, until their painters are
// plugged in, with their base colour (opaque red), as when their painting state cannot
// be built.
#pragma once

#include "render/paint_backend.h"

namespace vesper {

class SolidSpanPainter final : public SpanPainter {
 public:
  void PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0, int x1) override;
  void BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override;
  void FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override;
  Pixel64 PixelAt(ColorRecord& rec, int x, int y) override { return rec.color; }
};

class Bgra32Backend final : public PaintBackend {
 public:
  void FinishRecord(ColorRecord& rec) override;
  void ReleaseRecord(ColorRecord& rec) override {}
  void ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) override;
  void WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) override;
  void FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) override;

 private:
  SolidSpanPainter solid_;
};

}  // namespace vesper
