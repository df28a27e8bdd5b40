// Bitmap fill painter: nearest or bilinear sampling of a decoded image, clipped (edge
// pixels repeat outward) or tiled, through an optional colour table; opaque unsmoothed
// fills without a colour transform are copied straight into the destination.
#pragma once

#include <cstdint>
#include <optional>

#include "base/records.h"
#include "render/bitmap_image.h"
#include "render/fill_color_lut.h"
#include "render/fill_mapping.h"
#include "render/pixel_span.h"

namespace vesper {

// Bilinear weights for the top three fraction bits of x (a) and y (b), index a * 8 + b:
// weights of pixels (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1), summing to 8.
struct BilinearWeights {
  uint8_t w[64][4];
};
const BilinearWeights& BilinearWeightTable();

// Where a device pixel samples the image: the pixel's centre, so that an exact 1:1
// mapping hits image pixel centres and small rounding in the matrices cannot shift the
// image by a pixel. Bilinear sampling measures from image pixel centres, so the point
// moves back by half an image pixel.
FillMapping SamplePointMapping(const FillMapping& pixelCorners, bool smooth);

// Fill type bits of a bitmap fill style.
constexpr uint8_t kBitmapFillClipped = 0x01;
constexpr uint8_t kBitmapFillUnsmoothed = 0x02;

class BitmapPainter final : public FillPainter {
 public:
  // `mapping` from MakeFillMapping(..., kBitmapUnitShift); the image must be decoded and
  // stays locked while the painter lives. A colour transform other than the identity is
  // applied through a ColorLUT.
  BitmapPainter(const BitmapImage& image, const FillMapping& mapping, uint8_t fillType,
                bool smoothingAllowed, const ColorXform& xform);

  void PaintSpan(const PixelTarget& target, int y, int x0, int x1) override;
  void SampleSpan(int y, int x0, int x1, Pixel64* out) override;

  bool smooth() const { return smooth_; }
  bool clipped() const { return clipped_; }
  bool has_color_table() const { return lut_.has_value(); }
  // Whether PaintSpan into `target` copies the image directly.
  bool UsesFastCopy(const PixelTarget& target) const;

  using SampleProc = void (*)(const BitmapImage&, const FillMapping&, int y, int x0, int n,
                              Pixel64* out);
  using CopyProc = void (*)(const BitmapImage&, const FillMapping&, const PixelTarget&, int y,
                            int x0, int x1);

 private:
  CopyProc FastCopyFor(const PixelTarget& target) const;

  const BitmapImage& image_;
  ImageLock lock_;
  FillMapping map_;
  bool clipped_;
  bool smooth_;
  std::optional<ColorLUT> lut_;
  SampleProc sample_;
};

}  // namespace vesper
