// Fill painters: the pixel-producing half of the span-painting contract.
//
// The scan converter decides which record covers which run of pixels and calls the
// record's SpanPainter (render/paint_backend.h); FillBackend (fill_backend.h)
// forwards those calls to the record's FillPainter, defined here. A painter fills the
// run [x0, x1) of device row y (pixel coordinates, x1 > x0, already clipped to the
// target) in one of three ways:
//   - PaintSpan writes the run straight into the destination (the painter is the topmost
//     fill and opaque, full coverage);
//   - SampleSpan / BlendSpan produce premultiplied Pixel64 values for compositing several
//     fills in a buffer, which the scan converter then writes with WriteSpan or blends
//     with BlendSpanInto (pixel_format.h);
//   - PixelAt gives one pixel, for anti-aliased edges whose coverage the scan converter
//     accumulates itself.
// CoverSpan combines these for a run with per-pixel coverage (0..256, 256 = full).
// Painters never read outside [x0, x1) of row y and keep no pointer into the target.
#pragma once

#include <cstdint>

#include "render/pixel_format.h"
#include "render/pixel_value.h"

namespace vesper {

class FillPainter {
 public:
  virtual ~FillPainter() = default;

  // Every pixel produced has alpha 255, so PaintSpan may overwrite the destination.
  bool opaque() const { return opaque_; }

  // Writes the run into the destination in its pixel format. The default samples chunks
  // of at most kSpanChunk pixels and writes them with the format's write proc.
  virtual void PaintSpan(const PixelTarget& target, int y, int x0, int x1);
  // Produces the premultiplied pixels of the run into out[0 .. x1 - x0).
  virtual void SampleSpan(int y, int x0, int x1, Pixel64* out) = 0;
  // Composes the run over buf[0 .. x1 - x0) (source over); opaque painters overwrite.
  virtual void BlendSpan(int y, int x0, int x1, Pixel64* buf);
  // One pixel; the last one asked for is cached.
  virtual Pixel64 PixelAt(int x, int y);

 protected:
  void set_opaque(bool opaque) { opaque_ = opaque; }
  virtual Pixel64 ComputePixel(int x, int y);

 private:
  bool opaque_ = false;
  uint32_t cacheKey_ = 0x80008000u;  // x | y << 16 of the cached pixel; never a real key
  Pixel64 cached_;
};

// Fills [x0, x1) of row y with `painter` at per-pixel coverage (0..256); a null coverage
// means full. Fully covered runs of an opaque painter are written without reading the
// destination.
void CoverSpan(const PixelTarget& target, FillPainter& painter, int y, int x0, int x1,
               const uint16_t* coverage);

}  // namespace vesper
