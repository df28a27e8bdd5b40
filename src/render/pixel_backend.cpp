/*
 * Implements the paint backend by giving each colour record its own fill painter. FinishRecord
 * builds a solid, gradient or bitmap painter and stores it in the record's paintState. It points
 * the record's painter at one shared adapter that forwards the rasterizer's span calls. Span
 * reads, writes and colour fills go through a PixelTarget carrying the palette, palette mode and
 * the backend's single error-diffusion state.
 */
#include "render/pixel_backend.h"

#include <memory>
#include <vector>

#include "render/bitmap_image.h"
#include "render/bitmap_painter.h"
#include "render/fill_mapping.h"
#include "render/gradient_painter.h"
#include "render/palette_output.h"

namespace vesper {

namespace {

// A flat colour: written from the destination's 4x4 pattern, which is built once per
// destination format and palette.
class SolidFill final : public FillPainter {
 public:
  explicit SolidFill(Pixel64 color) : color_(color) { set_opaque(color.a() == 255); }

  void PaintSpan(const PixelTarget& t, int y, int x0, int x1) override {
    // The pattern is rebuilt whenever the format or palette pointer differs from the cached one,
    // so one record can paint to different destinations.
    if (!patternValid_ || patternFormat_ != t.format || patternPalette_ != t.palette) {
      pattern_ = MakeSolidPattern(t, color_);
      patternFormat_ = t.format;
      patternPalette_ = t.palette;
      patternValid_ = true;
    }
    FillSpan(t, y, x0, x1, pattern_);
  }
  void SampleSpan(int, int x0, int x1, Pixel64* out) override {
    std::fill(out, out + (x1 - x0), color_);
  }
  void BlendSpan(int, int x0, int x1, Pixel64* buf) override {
    BlendColorOver(buf, color_, x1 - x0);
  }

 protected:
  Pixel64 ComputePixel(int, int) override { return color_; }

 private:
  Pixel64 color_;
  SolidPattern pattern_;
  bool patternValid_ = false;
  PixelFormat patternFormat_ = PixelFormat::Bgra32;
  const DestPalette* patternPalette_ = nullptr;
};

FillPainter* StateOf(ColorRecord& rec) { return static_cast<FillPainter*>(rec.paintState); }

constexpr Pixel64 kFallbackRed = Pixel64::FromBGRA(0, 0, 255, 255);

}  // namespace

// Forwards the rasterizer's per-record calls to the record's fill painter.
class PixelPipelineBackend::RecordPainter final : public SpanPainter {
 public:
  explicit RecordPainter(PixelPipelineBackend& backend) : backend_(backend) {}
  // A record without a painter paints nothing here, but still gives its flat colour to FillSpan
  // and PixelAt.
  void PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0, int x1) override {
    if (FillPainter* p = StateOf(rec)) p->PaintSpan(backend_.Target(dst), y, x0, x1);
  }
  void BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    if (FillPainter* p = StateOf(rec)) p->BlendSpan(y, x0, x1, buf);
  }
  void FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    if (FillPainter* p = StateOf(rec)) p->SampleSpan(y, x0, x1, buf);
    else std::fill(buf, buf + (x1 - x0), rec.color);
  }
  Pixel64 PixelAt(ColorRecord& rec, int x, int y) override {
    FillPainter* p = StateOf(rec);
    return p ? p->PixelAt(x, y) : rec.color;
  }

 private:
  PixelPipelineBackend& backend_;
};

PixelPipelineBackend::PixelPipelineBackend() : adapter_(new RecordPainter(*this)) {}
// The adapter is owned here; records only hold a pointer to it.
PixelPipelineBackend::~PixelPipelineBackend() { delete adapter_; }

void PixelPipelineBackend::SetQuality(int aaFactor, bool smoothingSuppressed) {
  // Factors below 1 count as 1, which selects ordered dither; any larger factor selects diffusion.
  aa_ = aaFactor < 1 ? 1 : aaFactor;
  mode_ = aa_ == 1 ? PaletteMode::kOrdered : PaletteMode::kDiffusion;
  smoothingAllowed_ = SmoothingAllowed(aa_, smoothingSuppressed);
}

PixelTarget PixelPipelineBackend::Target(const BitmapTarget& dst) {
  PixelTarget t(dst);
  t.palette = palette_ ? palette_ : &DefaultPalette(dst.format);
  t.paletteMode = mode_;
  // Every target shares the one diffusion state, so its rows follow whatever was last written
  // through this backend.
  t.diffusion = &diffusion_;
  return t;
}

void PixelPipelineBackend::FinishRecord(ColorRecord& rec) { FinishRecord(rec, device_); }

void PixelPipelineBackend::FinishRecord(ColorRecord& rec, const Matrix& device) {
  // Any painter from an earlier finish is deleted first, so re-finishing a record does not leave
  // the old one behind.
  ReleaseRecord(rec);
  std::unique_ptr<FillPainter> painter;
  switch (rec.kind) {
    case ColorKind::GradientFill: {
      std::vector<GradientStop> stops;
      // Stops beyond the gradient style's maximum are ignored.
      for (int i = 0; i < rec.gradient.count && i < GradientStyle::kMaxPoints; ++i)
        stops.push_back({rec.gradient.ratios[i], rec.gradient.colors[i]});
      ColorRamp ramp;
      auto mapping = MakeFillMapping(rec.gradient.matrix, device, aa_, kGradientUnitShift);
      if (mapping && BuildColorRamp(stops, ramp)) {
        // Fill type 0x12 selects the radial shape; every other gradient type is drawn linear.
        GradientShape shape = rec.fillType == 0x12 ? GradientShape::kRadial : GradientShape::kLinear;
        painter = std::make_unique<GradientPainter>(shape, ramp, *mapping);
      }
      break;
    }
    case ColorKind::BitmapFill: {
      const BitmapImage* image = rec.bitmap.image;
      auto mapping = MakeFillMapping(rec.bitmap.matrix, device, aa_, kBitmapUnitShift);
      // An undecodable image gives a transparent empty fill, and an image with a valid mapping
      // gives a bitmap painter. A missing image or mapping falls through to red.
      if (image && !image->decoded()) {
        // A bitmap character whose data cannot be decoded (a corrupt JPEG, say) draws
        // nothing; only a fill naming no bitmap at all shows the red fallback.
        painter = std::make_unique<SolidFill>(Pixel64{});
        rec.transparent = true;
      } else if (image && mapping) {
        painter = std::make_unique<BitmapPainter>(*image, *mapping, rec.fillType,
                                                  smoothingAllowed_, rec.bitmap.cxform);
      }
      break;
    }
    default:
      painter = std::make_unique<SolidFill>(rec.color);
      break;
  }
  if (!painter) {
    // A gradient or bitmap that cannot be painted shows as its base colour, opaque red.
    rec.color = kFallbackRed;
    rec.transparent = false;
    painter = std::make_unique<SolidFill>(rec.color);
  } else if (!painter->opaque() && rec.kind != ColorKind::Solid) {
    rec.transparent = true;
  }
  // The record owns the painter from here until ReleaseRecord deletes it.
  rec.paintState = painter.release();
  rec.painter = adapter_;
}

void PixelPipelineBackend::ReleaseRecord(ColorRecord& rec) {
  delete StateOf(rec);
  rec.paintState = nullptr;
}

void PixelPipelineBackend::ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) {
  // Counts of zero or less are skipped; the shared procs take an end column rather than a count.
  if (n > 0) vesper::ReadSpan(Target(dst), y, x0, x0 + n, out);
}

void PixelPipelineBackend::WriteSpan(const BitmapTarget& dst, int y, int x0, int n,
                                     const Pixel64* in) {
  if (n > 0) vesper::WriteSpan(Target(dst), y, x0, x0 + n, in);
}

void PixelPipelineBackend::FillColor(const BitmapTarget& dst, int y, int x0, int n,
                                     Pixel64 color) {
  if (n <= 0) return;
  PixelTarget t = Target(dst);
  // The pattern is built on every call, unlike the cached one of a solid fill painter.
  FillSpan(t, y, x0, x0 + n, MakeSolidPattern(t, color));
}

}  // namespace vesper
