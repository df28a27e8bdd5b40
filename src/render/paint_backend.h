// The seam between the rasterizer and the fill painters. The rasterizer decides which
// records cover which run; a SpanPainter turns one record into pixels of the destination
// format. A PaintBackend (one per destination bitmap format) finishes records for
// painting and converts whole spans to and from the destination.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/color_record.h"
#include "render/pixel64.h"

namespace vesper {

// Pixel formats of destination bitmaps (codes as stored in the bitmap descriptor).
enum class PixelFormat : uint8_t {
  Palette1 = 0, Palette2 = 1, Palette4 = 2, Palette8 = 3,
  Rgb555 = 4, Rgb565 = 5, Bgr24 = 6, Bgrx32 = 7, Bgra32 = 8,
};

// The host's off-screen bitmap.
struct BitmapTarget {
  uint8_t* base = nullptr;
  int stride = 0;  // bytes per row
  int width = 0, height = 0;
  bool bottomUp = false;  // row 0 in memory is the bottom row
  PixelFormat format = PixelFormat::Bgra32;

  uint8_t* Row(int y) const {
    return base + static_cast<ptrdiff_t>(bottomUp ? height - 1 - y : y) * stride;
  }
};

class SpanPainter {
 public:
  virtual ~SpanPainter() = default;
  // Writes x0..x1-1 of pixel row y directly; used when the record is topmost and opaque.
  virtual void PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0, int x1) = 0;
  // Source-over of the record's pixels x0..x1-1 of row y onto buf[0..x1-x0-1].
  virtual void BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) = 0;
  // Writes the record's own pixels x0..x1-1 of row y into buf (the base of a stack).
  virtual void FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) = 0;
  // One pixel, for anti-aliased edges.
  virtual Pixel64 PixelAt(ColorRecord& rec, int x, int y) = 0;
};

class PaintBackend {
 public:
  virtual ~PaintBackend() = default;
  // Builds the painting fields of a record (sets rec.painter), once per record.
  virtual void FinishRecord(ColorRecord& rec) = 0;
  // Returns a record's ramp or colour table.
  virtual void ReleaseRecord(ColorRecord& rec) = 0;
  virtual void ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) = 0;
  virtual void WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) = 0;
  // Writes one colour into n pixels (flat solid runs).
  virtual void FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) = 0;
};

}  // namespace vesper
