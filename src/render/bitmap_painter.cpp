// Samplers and copies are generated from templates over the image format, nearest or
// bilinear, and clipped or tiled addressing; copies also over the destination format.
#include "render/bitmap_painter.h"

#include <algorithm>
#include <cstring>

#include "render/pixel_format.h"

namespace vesper {

namespace {

// Builds the 64 bilinear weight sets, one per pair of 3-bit fractions a (x) and b (y). Each raw
// weight is out of 64 and is rounded to eighths. The rounding remainder goes to the largest
// weight, so the four always sum to 8. For a=2, b=2, the raw weights 36, 12, 12, 4 round to 5, 2,
// 2, 1 (sum 10), so the largest drops to 3.
BilinearWeights MakeBilinearWeights() {
  BilinearWeights t{};
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      int raw[4] = {(8 - a) * (8 - b), a * (8 - b), (8 - a) * b, a * b};
      int sum = 0, largest = 0;
      uint8_t* w = t.w[a * 8 + b];
      for (int i = 0; i < 4; ++i) {
        w[i] = static_cast<uint8_t>((raw[i] + 4) / 8);
        sum += w[i];
        if (raw[i] > raw[largest]) largest = i;
      }
      w[largest] = static_cast<uint8_t>(w[largest] + 8 - sum);
    }
  }
  return t;
}

// ImageFetch reads pixel x of a given row for each image format and unpacks it to a premultiplied
// Pixel64.
template <ImageFormat S>
struct ImageFetch;
template <>
struct ImageFetch<ImageFormat::kIndexed8> {
  static Pixel64 Get(const BitmapImage& img, const uint8_t* row, int x) {
    return UnpackBGRA32(img.colorTable[row[x]]);
  }
};
template <>
struct ImageFetch<ImageFormat::kRgb555> {
  static Pixel64 Get(const BitmapImage&, const uint8_t* row, int x) {
    return Unpack555(row[2 * x] | row[2 * x + 1] << 8);
  }
};
template <>
struct ImageFetch<ImageFormat::kBgra32> {
  static Pixel64 Get(const BitmapImage&, const uint8_t* row, int x) {
    uint32_t w;
    std::memcpy(&w, row + 4 * x, 4);
    return UnpackBGRA32(w);
  }
};

// Gives a remainder in [0, m) even for negative v: v=-3, m=10 gives 7.
int64_t PositiveMod(int64_t v, int64_t m) {
  int64_t r = v % m;
  return r < 0 ? r + m : r;
}

// Steps a sample point along a row in image space. Positions carry 32 fraction bits
// (16 of the 16.16 image coordinate plus the mapping's 16 extra). Tiled walks keep the
// position inside [0, size) so the image repeats; clipped ones are clamped on use.
template <bool kTiled>
struct Walker {
  // u, v and their steps carry 32 fraction bits; spanU and spanV are the image size in those
  // units, the wrap length for tiling.
  int64_t u, v, du, dv, spanU, spanV;
  int w, h;

  Walker(const BitmapImage& img, const FillMapping& m, int x0, int y)
      : u(m.URaw(x0, y)), v(m.VRaw(x0, y)), du(m.dudx), dv(m.dvdx),
        spanU(static_cast<int64_t>(img.width) << 32),
        spanV(static_cast<int64_t>(img.height) << 32), w(img.width), h(img.height) {
    // Reducing the steps as well keeps each step below one span, so Step needs at most one
    // subtraction to stay in range.
    if constexpr (kTiled) {
      u = PositiveMod(u, spanU);
      v = PositiveMod(v, spanV);
      du = PositiveMod(du, spanU);
      dv = PositiveMod(dv, spanV);
    }
  }
  void Step() {
    u += du;
    v += dv;
    if constexpr (kTiled) {
      if (u >= spanU) u -= spanU;
      if (v >= spanV) v -= spanV;
    }
  }
  // 16.16 image coordinates.
  int64_t X16() const { return u >> 16; }
  int64_t Y16() const { return v >> 16; }
  int PixelX() const { return Column(u >> 32); }
  int PixelY() const { return Line(v >> 32); }
  int Column(int64_t x) const {
    // Tiled positions are already in [0, w), so x reaches w only as the +1 bilinear neighbour and
    // wraps to column 0. Clipped positions are clamped to the edge instead.
    if constexpr (kTiled) return x >= w ? static_cast<int>(x - w) : static_cast<int>(x);
    return static_cast<int>(std::clamp<int64_t>(x, 0, w - 1));
  }
  int Line(int64_t y) const {
    if constexpr (kTiled) return y >= h ? static_cast<int>(y - h) : static_cast<int>(y);
    return static_cast<int>(std::clamp<int64_t>(y, 0, h - 1));
  }
};

template <ImageFormat S, bool kTiled>
void SampleNearest(const BitmapImage& img, const FillMapping& m, int y, int x0, int n,
                   Pixel64* out) {
  Walker<kTiled> walk(img, m, x0, y);
  // When dv is 0, v is fixed along the span, so the row pointer is looked up once.
  if (walk.dv == 0) {  // no rotation: one image row for the whole span
    const uint8_t* row = img.Row(walk.PixelY());
    for (int i = 0; i < n; ++i, walk.Step()) out[i] = ImageFetch<S>::Get(img, row, walk.PixelX());
    return;
  }
  for (int i = 0; i < n; ++i, walk.Step())
    out[i] = ImageFetch<S>::Get(img, img.Row(walk.PixelY()), walk.PixelX());
}

template <ImageFormat S, bool kTiled>
void SampleBilinear(const BitmapImage& img, const FillMapping& m, int y, int x0, int n,
                    Pixel64* out) {
  const BilinearWeights& table = BilinearWeightTable();
  Walker<kTiled> walk(img, m, x0, y);
  for (int i = 0; i < n; ++i, walk.Step()) {
    // The integer part of the 16.16 position picks the top-left neighbour, and fraction bits
    // 13..15 pick one of the eight weight steps on each axis.
    int64_t px = walk.X16(), py = walk.Y16();
    int64_t ix = px >> 16, iy = py >> 16;
    // The neighbour one past the last column or row is the edge pixel itself (clipped)
    // or the first one (tiled); Column/Line do both.
    int cx0 = walk.Column(ix), cx1 = walk.Column(ix + 1);
    int cy0 = walk.Line(iy), cy1 = walk.Line(iy + 1);
    const uint8_t* w = table.w[((px >> 13) & 7) * 8 + ((py >> 13) & 7)];
    const uint8_t* r0 = img.Row(cy0);
    const uint8_t* r1 = img.Row(cy1);
    Pixel64 p[4] = {ImageFetch<S>::Get(img, r0, cx0), ImageFetch<S>::Get(img, r0, cx1),
                    ImageFetch<S>::Get(img, r1, cx0), ImageFetch<S>::Get(img, r1, cx1)};
    uint32_t bg = 0, ra = 0;
    for (int k = 0; k < 4; ++k) {
      bg += p[k].bg * w[k];
      ra += p[k].ra * w[k];
    }
    // The four weights sum to 8, so shifting the sums right by 3 gives the weighted average. For
    // example, four equal channels c give 8c >> 3 = c.
    out[i] = Pixel64{(bg >> 3) & Pixel64::kLaneMask, (ra >> 3) & Pixel64::kLaneMask};
  }
}

// Direct copies: nearest sampling packed into the destination without dither.
template <PixelFormat D>
struct CopyStore;
template <>
struct CopyStore<PixelFormat::Palette8> {
  // Each channel is cut to its low 8 bits before the palette lookup or packing.
  static void Put(const PixelTarget& t, uint8_t* row, int x, Pixel64 p) {
    row[x] = t.palette->inverse[DestPalette::InverseIndex(p.r() & 0xFF, p.g() & 0xFF,
                                                          p.b() & 0xFF)];
  }
};
template <>
struct CopyStore<PixelFormat::Rgb555> {
  static void Put(const PixelTarget&, uint8_t* row, int x, Pixel64 p) {
    uint16_t v = Pack555(p.r() & 0xFF, p.g() & 0xFF, p.b() & 0xFF);
    std::memcpy(row + 2 * x, &v, 2);
  }
};
template <>
struct CopyStore<PixelFormat::Rgb565> {
  static void Put(const PixelTarget&, uint8_t* row, int x, Pixel64 p) {
    uint16_t v = Pack565(p.r() & 0xFF, p.g() & 0xFF, p.b() & 0xFF);
    std::memcpy(row + 2 * x, &v, 2);
  }
};
template <>
struct CopyStore<PixelFormat::Bgrx32> {
  static void Put(const PixelTarget&, uint8_t* row, int x, Pixel64 p) {
    uint32_t v = PackBGRA32(p);
    std::memcpy(row + 4 * x, &v, 4);
  }
};

// Copies pixels x0..x1-1 of row y straight into the target by nearest sampling, with no colour
// transform and no dither. It is reached only through FastCopyFor.
template <PixelFormat D, ImageFormat S, bool kTiled>
void CopySpan(const BitmapImage& img, const FillMapping& m, const PixelTarget& t, int y, int x0,
              int x1) {
  uint8_t* dst = t.Row(y);
  Walker<kTiled> walk(img, m, x0, y);
  if constexpr (D == PixelFormat::Rgb555 && S == ImageFormat::kRgb555) {
    // Same 16-bit layout: raw copies, no conversion at all.
    for (int x = x0; x < x1; ++x, walk.Step())
      std::memcpy(dst + 2 * x, img.Row(walk.PixelY()) + 2 * walk.PixelX(), 2);
    return;
  }
  for (int x = x0; x < x1; ++x, walk.Step())
    CopyStore<D>::Put(t, dst, x, ImageFetch<S>::Get(img, img.Row(walk.PixelY()), walk.PixelX()));
}

// Image formats 3, 4 and 5 become slots 0, 1 and 2 of the copy tables.
constexpr int FormatSlot(ImageFormat s) { return static_cast<int>(s) - 3; }

// The sampler table is indexed [smooth][tiled], one instance per image format.
template <ImageFormat S>
constexpr BitmapPainter::SampleProc kSamplers[2][2] = {
    {&SampleNearest<S, false>, &SampleNearest<S, true>},
    {&SampleBilinear<S, false>, &SampleBilinear<S, true>}};

BitmapPainter::SampleProc PickSampler(ImageFormat s, bool smooth, bool tiled) {
  switch (s) {
    case ImageFormat::kIndexed8: return kSamplers<ImageFormat::kIndexed8>[smooth][tiled];
    case ImageFormat::kRgb555: return kSamplers<ImageFormat::kRgb555>[smooth][tiled];
    case ImageFormat::kBgra32: return kSamplers<ImageFormat::kBgra32>[smooth][tiled];
  }
  return nullptr;
}

template <PixelFormat D>
constexpr BitmapPainter::CopyProc kCopies[3][2] = {
    {&CopySpan<D, ImageFormat::kIndexed8, false>, &CopySpan<D, ImageFormat::kIndexed8, true>},
    {&CopySpan<D, ImageFormat::kRgb555, false>, &CopySpan<D, ImageFormat::kRgb555, true>},
    {&CopySpan<D, ImageFormat::kBgra32, false>, &CopySpan<D, ImageFormat::kBgra32, true>}};

}  // namespace

// Moves the origin half a destination pixel along x and y so that samples fall at pixel centres.
// With smoothing it also moves back half an image pixel, so a centre lying exactly on an image
// pixel's centre gives that pixel the full weight.
FillMapping SamplePointMapping(const FillMapping& m, bool smooth) {
  FillMapping s = m;
  s.u0 += (m.dudx + m.dudy) / 2;
  s.v0 += (m.dvdx + m.dvdy) / 2;
  if (smooth) {
    constexpr int64_t kHalfPixel = int64_t{1} << 31;  // half an image pixel, in mapping units
    s.u0 -= kHalfPixel;
    s.v0 -= kHalfPixel;
  }
  return s;
}

const BilinearWeights& BilinearWeightTable() {
  static const BilinearWeights table = MakeBilinearWeights();
  return table;
}

BitmapPainter::BitmapPainter(const BitmapImage& image, const FillMapping& mapping, uint8_t fillType,
                             bool smoothingAllowed, const ColorXform& xform)
    : image_(image),
      lock_(&image),
      map_(mapping),
      clipped_(fillType & kBitmapFillClipped),
      smooth_(WantsSmoothing(smoothingAllowed, fillType, mapping)) {
  // The sample-point shift depends on smooth_, so map_ is replaced once smooth_ has been set.
  map_ = SamplePointMapping(mapping, smooth_);
  // The fill is opaque only when the image has no alpha and the transform cannot lower alpha. A
  // LUT is built only for a non-identity transform.
  bool transparent = image.hasAlpha || CanLowerAlpha(xform);
  if (!IsIdentity(xform)) lut_ = BuildColorLUT(xform, transparent);
  set_opaque(!transparent);
  // Clipped fills sample with clamped addressing; all others tile.
  sample_ = PickSampler(image.format, smooth_, !clipped_);
}

BitmapPainter::CopyProc BitmapPainter::FastCopyFor(const PixelTarget& t) const {
  // Fast copies take nearest samples and apply no colour table, so smoothing or a transform forces
  // the general path.
  if (smooth_ || lut_ || !image_.decoded()) return nullptr;
  int slot = FormatSlot(image_.format);
  bool tiled = !clipped_;
  switch (t.format) {
    case PixelFormat::Palette8:
      // Error-diffusion palettes need the general path, and a target without a palette has no
      // inverse table to copy through.
      if (!t.palette || t.paletteMode == PaletteMode::kDiffusion) return nullptr;
      return kCopies<PixelFormat::Palette8>[slot][tiled];
    case PixelFormat::Rgb555: return kCopies<PixelFormat::Rgb555>[slot][tiled];
    case PixelFormat::Rgb565: return kCopies<PixelFormat::Rgb565>[slot][tiled];
    case PixelFormat::Bgrx32: return kCopies<PixelFormat::Bgrx32>[slot][tiled];
    default: return nullptr;
  }
}

bool BitmapPainter::UsesFastCopy(const PixelTarget& target) const {
  return FastCopyFor(target) != nullptr;
}

// Uses the direct copy when the target allows it; otherwise FillPainter's general span painting
// runs.
void BitmapPainter::PaintSpan(const PixelTarget& target, int y, int x0, int x1) {
  if (CopyProc copy = FastCopyFor(target)) {
    copy(image_, map_, target, y, x0, x1);
    return;
  }
  FillPainter::PaintSpan(target, y, x0, x1);
}

void BitmapPainter::SampleSpan(int y, int x0, int x1, Pixel64* out) {
  int n = x1 - x0;
  // An image without pixels yields all-zero Pixel64 values, and a span with n not above 0 writes
  // nothing.
  if (!image_.decoded() || n <= 0) {
    std::fill(out, out + std::max(n, 0), Pixel64{});
    return;
  }
  sample_(image_, map_, y, x0, n, out);
  // The colour transform is applied after sampling, to each premultiplied pixel.
  if (lut_)
    for (int i = 0; i < n; ++i) out[i] = ApplyColorLUT(*lut_, out[i]);
}

}  // namespace vesper
