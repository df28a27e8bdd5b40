// Fill painters driven by the rasterizer: shapes with gradient and bitmap fills rendered
// through RenderView into every destination format.
#include "render/fill_backend.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "bitmap_test_images.h"
#include "render/bitmap_image.h"
#include "render/gradient_painter.h"
#include "render/palette_output.h"
#include "render_fixture.h"
#include "support/run_program.h"

namespace vesper::testing {
namespace {

constexpr int kW = 120, kH = 90;

// A destination bitmap of any format, readable back as 32-bit colours.
struct AnyCanvas {
  std::vector<uint8_t> bytes;
  BitmapTarget target;
  AnyCanvas(PixelFormat format, int w, int h) {
    target.format = format;
    target.width = w;
    target.height = h;
    target.stride = RowStride(format, w);
    bytes.assign(static_cast<size_t>(target.stride) * h, 0);
    target.base = bytes.data();
  }
  Canvas ToCanvas(FillBackend& backend) {
    Canvas c(target.width, target.height);
    std::vector<Pixel64> row(target.width);
    for (int y = 0; y < target.height; ++y) {
      backend.ReadSpan(target, y, 0, target.width, row.data());
      for (int x = 0; x < target.width; ++x) c.pixels[size_t(y) * target.width + x] = PackBGRA32(row[x]) | 0xFF000000u;
    }
    return c;
  }
};

struct Scene {
  ErrorDiffusion diffusion;
  ShapeMovie movie;
  BitmapImage image;
  std::vector<Matrix> layerMatrices;

  // Renders every shape with identity layer matrices into `dst` at `quality`.
  Matrix Render(FillBackend& backend, const BitmapTarget& dst, int quality, RGBA background) {
    RenderView view;
    view.SetBackend(&backend);
    LayerScene scene;
    scene.SetBitmapLookup([this](uint16_t id) { return id == 7 ? &image : nullptr; });
    for (int i = 0; i < static_cast<int>(layerMatrices.size()); ++i)
      scene.Add(movie.Source(i), Matrix{}, i + 1);
    view.BindBitmap(&dst);
    view.SetView(Rect{0, dst.width * 20, 0, dst.height * 20}, IntRect{0, 0, dst.width, dst.height}, quality, kShowAll);
    view.SetBackground(background, 1);
    // What the host does for its bitmap: palette, and the palette mode of the quality
    // (ordered dither without anti-aliasing, error diffusion with it).
    backend.SetTargetOptions(&DefaultPalette(dst.format),
                             view.aaFactor() == 1 ? PaletteMode::kOrdered : PaletteMode::kDiffusion,
                             &diffusion);
    backend.SetAAFactor(view.aaFactor());
    backend.SetSmoothingAllowed(SmoothingAllowed(view.aaFactor(), false));
    view.Update(scene);
    return view.viewMatrix();
  }
};

// The gradient square (-16384..16384) scaled onto the box [x0, x0 + size) in pixels.
Matrix GradientBox(double x0, double y0, double size) {
  Matrix m;
  m.a = m.d = static_cast<Fixed16>(std::lround(size * 20 / 32768.0 * 65536));
  m.tx = static_cast<Twips>(std::lround((x0 + size / 2) * 20));
  m.ty = static_cast<Twips>(std::lround((y0 + size / 2) * 20));
  return m;
}

// cairo draws the same gradient rectangle: the independent reference.
Canvas CairoGradient(bool radial, double x0, double y0, double size, RGBA from, RGBA to, RGBA background) {
  Canvas c(kW, kH);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(c.pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0);
  cairo_paint(cr);
  cairo_pattern_t* p = radial ? cairo_pattern_create_radial(x0 + size / 2, y0 + size / 2, 0, x0 + size / 2,
                                                            y0 + size / 2, size / 2)
                              : cairo_pattern_create_linear(x0, 0, x0 + size, 0);
  // Our gradients are sampled at pixel corners, cairo's at pixel centres: move cairo's
  // pattern by half a pixel so that both evaluate the same points.
  cairo_matrix_t shift;
  cairo_matrix_init_translate(&shift, -0.5, -0.5);
  cairo_pattern_set_matrix(p, &shift);
  cairo_pattern_add_color_stop_rgba(p, 0, from.r / 255.0, from.g / 255.0, from.b / 255.0, from.a / 255.0);
  cairo_pattern_add_color_stop_rgba(p, 1, to.r / 255.0, to.g / 255.0, to.b / 255.0, to.a / 255.0);
  cairo_set_source(cr, p);
  cairo_rectangle(cr, 10, 10, 100, 70);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  for (uint32_t& px : c.pixels) px |= 0xFF000000u;
  return c;
}

ShapeWriter GradientRect(bool radial, const Matrix& m, RGBA from, RGBA to) {
  ShapeWriter w(32);
  int fill = w.LinearGradientFill(m, {{0, from}, {255, to}}, radial);
  w.SetFill0(fill);
  w.Rectangle(10 * 20, 10 * 20, 110 * 20, 80 * 20);
  return w;
}

// Interior pixels within 3 per channel of cairo: our ramp has 257 steps, cairo
// interpolates continuously.
TEST(PixelBackend, GradientsMatchCairo) {
  const RGBA white{255, 255, 255, 255};
  struct Case {
    const char* name;
    bool radial;
    RGBA from, to;
  } cases[] = {{"linear", false, {255, 0, 0, 255}, {0, 0, 255, 255}},
               {"radial", true, {255, 255, 0, 255}, {0, 80, 0, 255}},
               {"linear half transparent", false, {0, 0, 0, 255}, {0, 0, 0, 128}}};
  for (const Case& c : cases) {
    Scene scene;
    Matrix box = GradientBox(20, 5, 80);
    scene.movie.Add(GradientRect(c.radial, box, c.from, c.to));
    scene.movie.Finish();
    scene.layerMatrices = {Matrix{}};
    FillBackend backend;
    Canvas ours(kW, kH);
    scene.Render(backend, ours.target, kQualityHigh, white);
    Canvas ref = CairoGradient(c.radial, 20, 5, 80, c.from, c.to, white);
    int worst = 0;
    int wx = 0, wy = 0;
    for (int y = 12; y < 78; ++y)
      for (int x = 12; x < 108; ++x) {
        int e = ChannelError(ours.At(x, y), ref.At(x, y));
        if (e > worst) worst = e, wx = x, wy = y;
      }
    EXPECT_LE(worst, 3) << c.name << " at " << wx << "," << wy;
    if (worst > 3) {
      // Kept in this test's own folder for a look.
      WritePng(ours, testing_support::TempPath(std::string("gradient_") + c.name + "_ours.png"));
      WritePng(ref, testing_support::TempPath(std::string("gradient_") + c.name + "_cairo.png"));
    }
  }
}

ShapeWriter BitmapRect(const Matrix& m, bool clipped, Twips x0, Twips y0, Twips x1, Twips y1) {
  ShapeWriter w(32);
  int fill = w.BitmapFill(7, m, clipped);
  w.SetFill0(fill);
  w.Rectangle(x0, y0, x1, y1);
  return w;
}

// An unscaled bitmap lands pixel for pixel; a clipped fill larger than the image repeats
// the edge pixels, a tiled one repeats the image.
TEST(PixelBackend, BitmapFillsThroughTheRasterizer) {
  std::mt19937 rng(12);
  for (bool clipped : {true, false}) {
    for (int quality : {kQualityLow, kQualityHigh}) {
      Scene scene;
      scene.image = RandomImage(rng, ImageFormat::kBgra32, 16, 12, false);
      Matrix m{20 << 16, 0, 0, 20 << 16, 10 * 20, 8 * 20};  // image pixel (0, 0) at device (10, 8)
      scene.movie.Add(BitmapRect(m, clipped, 4 * 20, 2 * 20, 60 * 20, 40 * 20));
      scene.movie.Finish();
      scene.layerMatrices = {Matrix{}};
      FillBackend backend;
      Canvas ours(kW, kH);
      Matrix view = scene.Render(backend, ours.target, quality, RGBA{0, 0, 0, 255});
      // The image pixel under each device pixel's centre, from the view matrix (which
      // may place the movie a pixel off the window origin).
      int aa = quality == kQualityLow ? 1 : 4;
      auto imageCoord = [&](int device, Fixed16 scale, Twips offset, int origin) {
        double twips = ((device + 0.5) * aa - offset) * 65536.0 / scale;
        return static_cast<int>(std::floor((twips - origin * 20) / 20));
      };
      for (int y = 6; y < 36; ++y)
        for (int x = 8; x < 56; ++x) {
          int ix = imageCoord(x, view.a, view.tx, 10), iy = imageCoord(y, view.d, view.ty, 8);
          ix = clipped ? std::clamp(ix, 0, 15) : ((ix % 16) + 16) % 16;
          iy = clipped ? std::clamp(iy, 0, 11) : ((iy % 12) + 12) % 12;
          uint32_t want = PackBGRA32(ImagePixel(scene.image, ix, iy));
          ASSERT_EQ(ours.At(x, y), want) << "clipped " << clipped << " quality " << quality << " at " << x << "," << y;
        }
      EXPECT_EQ(ours.At(70, 50), 0xFF000000u);  // outside the shape: background
    }
  }
}

// A fill naming no bitmap shows opaque red; a bitmap that cannot be decoded (its image
// has no pixels) draws nothing.
TEST(PixelBackend, MissingAndUndecodableBitmaps) {
  Scene scene;  // scene.image (id 7) is never decoded
  ShapeWriter missing = BitmapRect(Matrix{20 << 16, 0, 0, 20 << 16, 0, 0}, true, 0, 0, 40 * 20, 40 * 20);
  ShapeWriter w(32);
  w.SetFill0(w.BitmapFill(9, Matrix{}, true));  // id 9 names nothing
  w.Rectangle(60 * 20, 0, 100 * 20, 40 * 20);
  scene.movie.Add(missing);
  scene.movie.Add(w);
  scene.movie.Finish();
  scene.layerMatrices = {Matrix{}, Matrix{}};
  FillBackend backend;
  Canvas ours(kW, kH);
  scene.Render(backend, ours.target, kQualityHigh, RGBA{255, 255, 255, 255});
  EXPECT_EQ(ours.At(20, 20), 0xFFFFFFFFu);  // undecodable: the background shows
  EXPECT_EQ(ours.At(80, 20), 0xFFFF0000u);  // no such bitmap: red
}

TEST(PixelBackend, CoverSpanScalesByCoverage) {
  Canvas c(4, 1, 0xFF0000FFu);  // opaque blue
  ColorRamp ramp;
  std::vector<GradientStop> red = {{0, {255, 0, 0, 255}}};
  ASSERT_TRUE(BuildColorRamp(red, ramp));
  GradientPainter painter(GradientShape::kLinear, ramp, FillMapping{});
  PixelTarget t(c.target);
  const uint16_t coverage[4] = {0, 64, 128, 256};
  CoverSpan(t, painter, 0, 0, 4, coverage);
  EXPECT_EQ(c.At(0, 0), 0xFF0000FFu);
  EXPECT_EQ(c.At(1, 0), 0xFF3F00C0u);
  EXPECT_EQ(c.At(2, 0), 0xFF7F0080u);
  EXPECT_EQ(c.At(3, 0), 0xFFFF0000u);
  CoverSpan(t, painter, 0, 0, 4, nullptr);
  EXPECT_EQ(c.At(0, 0), 0xFFFF0000u);
}

// Largest difference, over 8x8 blocks, between the blocks' mean brightness (R + G + B
// over 3): dithering trades per-pixel error for a correct average. Brightness, because a
// black-and-white palette cannot show colour at all.
double BlockMeanError(const Canvas& a, const Canvas& b) {
  double worst = 0;
  auto brightness = [](uint32_t p) { return ((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3.0; };
  for (int by = 0; by + 8 <= a.height; by += 8)
    for (int bx = 0; bx + 8 <= a.width; bx += 8) {
      double sa = 0, sb = 0;
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          sa += brightness(a.At(x, y));
          sb += brightness(b.At(x, y));
        }
      worst = std::max(worst, std::abs(sa - sb) / 64);
    }
  return worst;
}

// The same scene in every destination format, read back, against the 32-bit render at
// the same quality: 24- and 32-bit output is exact; 16-bit output stays within a 5-bit
// step per pixel; the average colour of every 8x8 block stays close for all formats
// (palette formats through their dither, within their palette's spacing).
TEST(PixelBackend, EveryDestinationFormatRendersTheScene) {
  std::mt19937 rng(13);
  Scene scene;
  scene.image = RandomImage(rng, ImageFormat::kRgb555, 10, 10, false);
  scene.movie.Add(GradientRect(false, GradientBox(0, 0, 120), {20, 200, 90, 255}, {240, 30, 160, 255}));
  scene.movie.Add(BitmapRect(Matrix{40 << 16, 0, 0, 40 << 16, 60 * 20, 30 * 20}, false, 60 * 20, 30 * 20, 100 * 20, 70 * 20));
  scene.movie.Finish();
  scene.layerMatrices = {Matrix{}, Matrix{}};
  // Block bounds per quality: LOW uses the ordered palette dither, whose 0..15 offsets
  // cannot bridge the wide steps of 1- and 2-bit palettes (no bound there); MEDIUM uses
  // error diffusion. 16-bit output reads back up to one 5-bit step brighter (the
  // expansion maps v to v * 8 + 7).
  struct Case {
    PixelFormat format;
    int maxPixelError;
    double maxBlockError[2];  // LOW, MEDIUM
  } cases[] = {{PixelFormat::Palette1, 255, {255, 35}}, {PixelFormat::Palette2, 255, {255, 20}},
               {PixelFormat::Palette4, 255, {30, 8}},   {PixelFormat::Palette8, 60, {25, 10}},
               {PixelFormat::Rgb555, 15, {10, 10}},     {PixelFormat::Rgb565, 15, {10, 10}},
               {PixelFormat::Bgr24, 0, {0, 0}},         {PixelFormat::Bgrx32, 0, {0, 0}},
               {PixelFormat::Bgra32, 0, {0, 0}}};
  for (const Case& c : cases) {
    for (int quality : {kQualityLow, kQualityMedium}) {
      FillBackend backend;
      AnyCanvas any(c.format, kW, kH);
      scene.Render(backend, any.target, quality, RGBA{255, 255, 255, 255});
      Canvas back = any.ToCanvas(backend);
      Canvas ref(kW, kH);
      FillBackend refBackend;
      scene.Render(refBackend, ref.target, quality, RGBA{255, 255, 255, 255});
      for (uint32_t& p : ref.pixels) p |= 0xFF000000u;
      int worst = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) worst = std::max(worst, ChannelError(back.At(x, y), ref.At(x, y)));
      double block = BlockMeanError(back, ref);
      EXPECT_LE(worst, c.maxPixelError) << "format " << int(c.format) << " quality " << quality;
      EXPECT_LE(block, c.maxBlockError[quality]) << "format " << int(c.format) << " quality " << quality;
    }
  }
}

}  // namespace
}  // namespace vesper::testing
