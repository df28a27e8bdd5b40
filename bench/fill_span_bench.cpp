// Span painters per destination format: pixels per second for flat solid runs, gradient
// spans, bitmap spans (nearest, bilinear, fast copy) and blending over the destination.
// Rows of 640 pixels, written in chunks as the rasterizer writes runs.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "render/bitmap_image.h"
#include "render/bitmap_painter.h"
#include "render/gradient_painter.h"
#include "render/palette_output.h"
#include "render/pixel_format.h"

namespace vesper {
namespace {

// Each iteration paints 640 x 64 = 40,960 pixels, the count SetPixels reports.
constexpr int kWidth = 640, kHeight = 64;

// One destination per benchmark. `t.base` and `t.diffusion` point into this object's own members,
// so a copy of a Dest would still write to the original's buffer and diffusion state.
struct Dest {
  std::vector<uint8_t> bytes;
  ErrorDiffusion diffusion;
  PixelTarget t;
  explicit Dest(PixelFormat f) {
    t.format = f;
    t.width = kWidth;
    t.height = kHeight;
    // The row stride comes from the format, and the zeroed buffer is sized stride times 64 rows.
    t.stride = RowStride(f, kWidth);
    bytes.assign(static_cast<size_t>(t.stride) * kHeight, 0);
    t.base = bytes.data();
    // Palette and error diffusion are set for every format; BM_BitmapPaint switches the mode to
    // ordered afterwards.
    t.palette = &DefaultPalette(f);
    t.paletteMode = PaletteMode::kDiffusion;
    t.diffusion = &diffusion;
  }
};

// Items are pixels: items_per_second reads as pixels per second ("M/s" = Mpixels/s).
void SetPixels(benchmark::State& state) {
  // Every iteration covers all 64 rows of 640 pixels, so items are iterations times 40,960.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

PixelFormat FormatArg(const benchmark::State& state) {
  // The first argument is the destination format, from 0 to kPixelFormatCount - 1 as AllFormats,
  // GradientArgs and BitmapArgs register it.
  return static_cast<PixelFormat>(state.range(0));
}

void BM_SolidFill(benchmark::State& state) {
  Dest d(FormatArg(state));
  SolidPattern p = MakeSolidPattern(d.t, Pixel64::FromBGRA(30, 140, 220, 255));
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y) FillSpan(d.t, y, 0, kWidth, p);
  benchmark::DoNotOptimize(d.bytes.data());
  SetPixels(state);
}

void BM_WriteSpan(benchmark::State& state) {
  Dest d(FormatArg(state));
  std::vector<Pixel64> src(kWidth);
  std::mt19937 rng(1);
  for (auto& p : src) p = Pixel64::FromBGRA(rng() & 255, rng() & 255, rng() & 255, 255);
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; x += kSpanChunk)
        WriteSpan(d.t, y, x, std::min(x + kSpanChunk, kWidth), src.data() + x);
  benchmark::DoNotOptimize(d.bytes.data());
  SetPixels(state);
}

void BM_BlendSpanInto(benchmark::State& state) {
  Dest d(FormatArg(state));
  // A premultiplied source at alpha 128 makes the blend read and mix every destination pixel
  // instead of overwriting it.
  std::vector<Pixel64> src(kWidth, Premultiply(200, 50, 10, 128));
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y) BlendSpanInto(d.t, y, 0, kWidth, src.data());
  benchmark::DoNotOptimize(d.bytes.data());
  SetPixels(state);
}

// The fill matrix is 0.9s on the diagonal with 0.3s and -0.3s off it, a scaled rotation plus a
// translation of (3000, 2000) twips; the device matrix divides by 20, mapping twips to pixels.
FillMapping Rotated(int unitShift, double scale) {
  Matrix fill;
  fill.a = fill.d = static_cast<Fixed16>(scale * 0.9 * 65536);
  fill.b = static_cast<Fixed16>(scale * 0.3 * 65536);
  fill.c = -fill.b;
  fill.tx = 3000;
  fill.ty = 2000;
  Matrix device;
  device.a = device.d = 65536 / 20;
  return *MakeFillMapping(fill, device, 1, unitShift);
}

void BM_GradientPaint(benchmark::State& state) {
  Dest d(FormatArg(state));
  ColorRamp ramp;
  // Three stops: red at 0, green at 128, blue at 255.
  std::vector<GradientStop> stops = {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 255}}, {255, {0, 0, 255, 255}}};
  BuildColorRamp(stops, ramp);
  // The second argument picks radial (1) or linear (0).
  GradientPainter painter(state.range(1) ? GradientShape::kRadial : GradientShape::kLinear, ramp,
                          Rotated(kGradientUnitShift, 0.02));
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y) painter.PaintSpan(d.t, y, 0, kWidth);
  benchmark::DoNotOptimize(d.bytes.data());
  SetPixels(state);
}

BitmapImage TestImage(ImageFormat format) {
  BitmapImage img;
  AllocateImage(img, format, 256, 256);
  std::mt19937 rng(2);
  for (int y = 0; y < 256; ++y)
    for (int i = 0; i < img.stride; ++i) img.Row(y)[i] = static_cast<uint8_t>(rng());
  // BGRA images get alpha 255 so the image is opaque.
  if (format == ImageFormat::kBgra32)
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) img.Row(y)[4 * x + 3] = 255;
  // Indexed images get a full 256-entry table of opaque random colours.
  if (format == ImageFormat::kIndexed8) {
    img.colorCount = 256;
    for (int i = 0; i < 256; ++i) img.colorTable[i] = 0xFF000000u | (rng() & 0xFFFFFF);
  }
  return img;
}

// range(1): image format 3, 4 or 5; range(2): 0 nearest 1:1 (fast copy where the
// destination has one), 1 nearest rotated, 2 bilinear rotated.
void BM_BitmapPaint(benchmark::State& state) {
  Dest d(FormatArg(state));
  d.t.paletteMode = PaletteMode::kOrdered;
  BitmapImage img = TestImage(static_cast<ImageFormat>(state.range(1)));
  int mode = static_cast<int>(state.range(2));
  // Mode 0 scales by 20 twips per image pixel and the device divides by 20, so one image pixel
  // lands on one device pixel; modes 1 and 2 use the rotated mapping at scale 13.
  FillMapping m = mode == 0 ? *MakeFillMapping(Matrix{20 << 16, 0, 0, 20 << 16, 0, 0},
                                               Matrix{65536 / 20, 0, 0, 65536 / 20, 0, 0}, 1,
                                               kBitmapUnitShift)
                            : Rotated(kBitmapUnitShift, 13.0);
  // Only mode 2 asks for smoothing (bilinear).
  BitmapPainter painter(img, m, 0x40, mode == 2, ColorXform{});
  for (auto _ : state)
    for (int y = 0; y < kHeight; ++y) painter.PaintSpan(d.t, y, 0, kWidth);
  benchmark::DoNotOptimize(d.bytes.data());
  SetPixels(state);
  // The label names the path the painter actually took for this destination, so a 1:1 case without
  // fast copy shows as nearest.
  state.SetLabel(painter.UsesFastCopy(d.t) ? "fast copy" : painter.smooth() ? "bilinear" : "nearest");
}

void AllFormats(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < kPixelFormatCount; ++f) b->Arg(f);
}
void GradientArgs(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < kPixelFormatCount; ++f)
    for (int radial = 0; radial < 2; ++radial) b->Args({f, radial});
}
// 3 images times 3 modes for each format gives 9 runs per destination format.
void BitmapArgs(benchmark::internal::Benchmark* b) {
  for (int f = 0; f < kPixelFormatCount; ++f)
    for (int image = 3; image <= 5; ++image)
      for (int mode = 0; mode < 3; ++mode) b->Args({f, image, mode});
}

BENCHMARK(BM_SolidFill)->Apply(AllFormats);
BENCHMARK(BM_WriteSpan)->Apply(AllFormats);
BENCHMARK(BM_BlendSpanInto)->Apply(AllFormats);
BENCHMARK(BM_GradientPaint)->Apply(GradientArgs);
BENCHMARK(BM_BitmapPaint)->Apply(BitmapArgs);

}  // namespace
}  // namespace vesper

BENCHMARK_MAIN();
