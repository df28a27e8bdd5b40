/*
 * Connects colour records to the rasterizer's span interface and moves pixels between the working
 * Pixel64 form and each destination format. FinishRecord gives each record a painter. Solid
 * colours use the shared SolidPainter. Gradients and bitmaps use the shared FillAdapter, which
 * forwards to a GradientPainter or BitmapPainter built here and held in the record's paintState;
 * ReleaseRecord frees that painter. Both adapters keep a reference to the backend, so painting
 * reaches the palette, mode and diffusion state from SetTargetOptions through Target. 32-bit spans
 * are packed in place; other formats go through the format procs.
 */
#include "render/fill_backend.h"

#include <algorithm>
#include <vector>

#include "render/bitmap_image.h"
#include "render/bitmap_painter.h"
#include "render/fill_mapping.h"
#include "render/gradient_painter.h"
#include "render/gradient_ramp.h"
#include "render/palette_output.h"

namespace vesper {

// Solid records: the colour itself, written through the format's flat-fill pattern.
class FillBackend::SolidPainter final : public SpanPainter {
 public:
  explicit SolidPainter(FillBackend& owner) : owner_(owner) {}
  // The x0..x1 range becomes a start and a count, and FillColor picks the route for the
  // destination format.
  void PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0, int x1) override {
    owner_.FillColor(dst, y, x0, x1 - x0, rec.color);
  }
  // buf holds x1 - x0 working pixels starting at x0, and the record's colour is composited over
  // each one.
  void BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    for (int i = 0, n = x1 - x0; i < n; i++) buf[i] = BlendOver(rec.color, buf[i]);
  }
  void FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    std::fill(buf, buf + (x1 - x0), rec.color);
  }
  Pixel64 PixelAt(ColorRecord& rec, int x, int y) override { return rec.color; }

 private:
  FillBackend& owner_;
};

// Gradient and bitmap records: the FillPainter kept in the record's paint state.
class FillBackend::FillAdapter final : public SpanPainter {
 public:
  explicit FillAdapter(FillBackend& owner) : owner_(owner) {}
  // Valid only after FinishRecord has put this record on the adapter, because only then does
  // paintState own a FillPainter.
  static FillPainter& Of(ColorRecord& rec) { return *static_cast<FillPainter*>(rec.paintState); }
  void PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0, int x1) override {
    Of(rec).PaintSpan(owner_.Target(dst), y, x0, x1);
  }
  void BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    Of(rec).BlendSpan(y, x0, x1, buf);
  }
  void FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) override {
    Of(rec).SampleSpan(y, x0, x1, buf);
  }
  Pixel64 PixelAt(ColorRecord& rec, int x, int y) override { return Of(rec).PixelAt(x, y); }

 private:
  FillBackend& owner_;
};

FillBackend::FillBackend()
    : solid_(std::make_unique<SolidPainter>(*this)), fill_(std::make_unique<FillAdapter>(*this)) {}
FillBackend::~FillBackend() = default;

void FillBackend::SetTargetOptions(const DestPalette* palette, PaletteMode mode,
                                   ErrorDiffusion* diffusion) {
  palette_ = palette;
  mode_ = mode;
  diffusion_ = diffusion;
}

PixelTarget FillBackend::Target(const BitmapTarget& dst) const {
  PixelTarget t(dst);
  // A palette destination whose owner gave no palette still gets one, never a null table.
  if (IsPaletteFormat(dst.format)) t.palette = palette_ ? palette_ : &DefaultPalette(dst.format);
  t.paletteMode = mode_;
  t.diffusion = diffusion_;
  return t;
}

void FillBackend::FinishRecord(ColorRecord& rec) {
  // Every record starts on the solid painter and is moved to the adapter only if a fill painter is
  // built below.
  rec.painter = solid_.get();
  std::unique_ptr<FillPainter> painter;
  if (rec.kind == ColorKind::GradientFill && rec.gradient.count > 0) {
    std::vector<GradientStop> stops;
    for (int i = 0; i < rec.gradient.count; i++)
      stops.push_back(GradientStop{rec.gradient.ratios[i], rec.gradient.colors[i]});
    ColorRamp ramp;
    // The mapping is in gradient twips times 256, the units LinearGradientIndex and the radial
    // search expect.
    auto mapping = MakeFillMapping(rec.gradient.matrix, rec.device, aa_, kGradientUnitShift);
    if (BuildColorRamp(stops, ramp) && mapping) {
      // Fill type 0x12 selects the radial shape, and every other gradient type is drawn linear.
      GradientShape shape = rec.fillType == 0x12 ? GradientShape::kRadial : GradientShape::kLinear;
      painter = std::make_unique<GradientPainter>(shape, ramp, *mapping);
    }
  } else if (rec.kind == ColorKind::BitmapFill && rec.bitmap.image && !rec.bitmap.image->decoded()) {
    // A bitmap character whose data cannot be decoded (a corrupt JPEG, say) draws
    // nothing; only a fill naming no bitmap at all shows the red fallback.
    rec.kind = ColorKind::Solid;
    rec.color = Pixel64{};
    rec.transparent = true;
    return;
  } else if (rec.kind == ColorKind::BitmapFill && rec.bitmap.image) {
    auto mapping = MakeFillMapping(rec.bitmap.matrix, rec.device, aa_, kBitmapUnitShift);
    if (mapping)
      painter = std::make_unique<BitmapPainter>(*rec.bitmap.image, *mapping, rec.fillType,
                                                smoothingAllowed_, rec.bitmap.cxform);
  }
  // A painter exists only when the gradient had stops, its ramp was built and its mapping
  // inverted, or when the decoded bitmap's mapping inverted.
  if (painter) {
    rec.transparent = !painter->opaque();
    // The record now owns the painter, and ReleaseRecord deletes it only while the record's
    // painter is fill_.
    rec.paintState = painter.release();
    rec.painter = fill_.get();
  } else if (rec.kind == ColorKind::GradientFill || rec.kind == ColorKind::BitmapFill) {
    // Without a painter the record is its base colour, opaque red.
    rec.color = Pixel64::FromBGRA(0, 0, 255, 255);
    rec.transparent = false;
    rec.kind = ColorKind::Solid;
  }
}

void FillBackend::ReleaseRecord(ColorRecord& rec) {
  // Solid records own nothing and are left alone. A second call does nothing because the first one
  // resets painter.
  if (rec.painter == fill_.get()) {
    delete static_cast<FillPainter*>(rec.paintState);
    rec.paintState = nullptr;
    rec.painter = nullptr;
  }
}

namespace {
// 32-bit destinations hold the working pixel packed as it is (no palette, no dither), so
// their spans are converted here directly; the per-format procs serve every other format.
bool IsWord32(PixelFormat f) { return f == PixelFormat::Bgra32 || f == PixelFormat::Bgrx32; }
uint32_t* Row32(const BitmapTarget& dst, int y) { return reinterpret_cast<uint32_t*>(dst.Row(y)); }
}  // namespace

void FillBackend::ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) {
  if (IsWord32(dst.format)) {
    const uint32_t* row = Row32(dst, y) + x0;
    for (int i = 0; i < n; i++) out[i] = UnpackBGRA32(row[i]);
    return;
  }
  vesper::ReadSpan(Target(dst), y, x0, x0 + n, out);
}

void FillBackend::WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) {
  if (IsWord32(dst.format)) {
    uint32_t* row = Row32(dst, y) + x0;
    for (int i = 0; i < n; i++) row[i] = PackBGRA32(in[i]);
    return;
  }
  vesper::WriteSpan(Target(dst), y, x0, x0 + n, in);
}

void FillBackend::FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) {
  if (IsWord32(dst.format)) {
    std::fill_n(Row32(dst, y) + x0, n, PackBGRA32(color));
    return;
  }
  PixelTarget t = Target(dst);
  // An opaque colour simply replaces the pixels, so it is written in one call with the format's
  // solid pattern.
  if (color.IsOpaque()) {
    vesper::FillSpan(t, y, x0, x0 + n, MakeSolidPattern(t, color));
    return;
  }
  // A translucent colour is written as working pixels in chunks of kSpanChunk. The buffer is
  // filled once and reused for every chunk, and the last chunk uses only its first part. When n is
  // 0, nothing is written.
  Pixel64 buf[kSpanChunk];
  std::fill_n(buf, std::min(n, kSpanChunk), color);
  for (int x = x0, end = x0 + n; x < end; x += kSpanChunk)
    vesper::WriteSpan(t, y, x, std::min(end, x + kSpanChunk), buf);
}

}  // namespace vesper
