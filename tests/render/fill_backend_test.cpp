// Gradient and bitmap fills through the rasterizer and the fill painters.
#include "render/fill_backend.h"

#include <gtest/gtest.h>

#include "render/bitmap_image.h"
#include "scene_figures.h"

namespace vesper::testing {
namespace {

// RenderOne builds a one-shape movie from the write callback, places it with an identity matrix on
// layer 1, and renders it over opaque white into a new w by h canvas; lookup resolves bitmap ids
// for bitmap fills and is null unless given.
template <typename Write>
Canvas RenderOne(int w, int h, int quality, Write write,
                 std::function<const BitmapImage*(uint16_t)> lookup = nullptr) {
  ShapeMovie movie;
  ShapeWriter sw(32);
  write(sw);
  movie.Add(sw);
  movie.Finish();
  Canvas c(w, h);
  RenderView view;
  LayerScene scene;
  scene.SetBitmapLookup(lookup);
  scene.Add(movie.Source(0), Matrix{}, 1);
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, w, h}, quality, kShowAll | kAlignLeft | kAlignTop);
  view.SetBackground(RGBA{255, 255, 255, 255}, 1);
  view.Update(scene);
  return c;
}

TEST(FillBackend, LinearGradientMatchesCairoWithinRampPrecision) {
  const int W = 128, H = 8;
  // The gradient square (-16384..16384) scaled onto 0..W*20 twips horizontally.
  Matrix gm;
  // The 16.16 x scale maps the 32768-unit gradient square onto W*20 twips: for W = 128 it is (2560
  // << 16) / 32768 = 5120, i.e. 0.078125, and 32768 * 0.078125 = 2560 twips.
  gm.a = Fixed16((int64_t(W) * 20 << 16) / 32768);
  gm.d = 0x10000;
  // Half of W*20 and H*20 twips, which centres the square on the rectangle, so the ramp runs from
  // pixel 0 to pixel W.
  gm.tx = W * 10;
  gm.ty = H * 10;
  Canvas ours = RenderOne(W, H, kQualityHigh, [&](ShapeWriter& w) {
    int f = w.LinearGradientFill(gm, {{0, RGBA{255, 0, 0, 255}}, {255, RGBA{0, 0, 255, 255}}});
    w.MoveTo(0, 0);
    w.SetFill0(f);
    w.LineTo(W * 20, 0), w.LineTo(W * 20, H * 20), w.LineTo(0, H * 20), w.LineTo(0, 0);
  });
  Canvas ref(W, H);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(ref.pixels.data()), CAIRO_FORMAT_ARGB32, W, H, W * 4);
  cairo_t* cr = cairo_create(s);
  // Ratio 255 lies at 255/256 of the gradient square.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, W * 255.0 / 256.0, 0);
  cairo_pattern_add_color_stop_rgb(p, 0, 1, 0, 0);
  cairo_pattern_add_color_stop_rgb(p, 1, 0, 0, 1);
  cairo_set_source(cr, p);
  cairo_paint(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  int worst = 0;
  // Only interior pixels count toward the bound; the outermost ring of rows and columns is left
  // out.
  for (int y = 1; y < H - 1; y++)
    for (int x = 1; x < W - 1; x++) worst = std::max(worst, ChannelError(ours.At(x, y), ref.At(x, y)));
  EXPECT_LE(worst, 4);
  // The alpha byte of the leftmost pixel must be 255 over the white background.
  EXPECT_EQ(ours.At(0, 4) >> 24, 255u);
}

TEST(FillBackend, BitmapFillSamplesNearestAtLowQualityAndMissingImagesPaintRed) {
  BitmapImage image;
  ASSERT_TRUE(AllocateImage(image, ImageFormat::kBgra32, 2, 2));
  uint32_t colors[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000};
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) reinterpret_cast<uint32_t*>(image.Row(y))[x] = colors[y * 2 + x];
  Matrix bm;  // one image pixel = 10 screen pixels = 200 twips
  // The 2x2 image spans 400 twips, or 20 pixels, so each image pixel fills a 10x10 quadrant: (4,4)
  // is red, (15,4) green, (4,15) blue and (15,15) black.
  bm.a = bm.d = 200 << 16;
  auto draw = [&](ShapeWriter& w) {
    int f = w.BitmapFill(5, bm, true);
    w.MoveTo(0, 0);
    w.SetFill0(f);
    w.LineTo(400, 0), w.LineTo(400, 400), w.LineTo(0, 400), w.LineTo(0, 0);
  };
  Canvas c = RenderOne(20, 20, kQualityLow, draw,
                       [&](uint16_t id) { return id == 5 ? &image : nullptr; });
  EXPECT_EQ(c.At(4, 4), 0xFFFF0000u);
  EXPECT_EQ(c.At(15, 4), 0xFF00FF00u);
  EXPECT_EQ(c.At(4, 15), 0xFF0000FFu);
  EXPECT_EQ(c.At(15, 15), 0xFF000000u);
  // With a lookup that returns null for every id, the same fill has no image, and the expected
  // result is opaque red.
  Canvas red = RenderOne(20, 20, kQualityLow, draw, [](uint16_t) { return nullptr; });
  EXPECT_EQ(red.At(10, 10), 0xFFFF0000u);
}

}  // namespace
}  // namespace vesper::testing
