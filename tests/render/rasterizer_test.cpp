#include "render/rasterizer.h"

#include <gtest/gtest.h>

#include <random>

#include "scene_figures.h"

namespace vesper::testing {
namespace {

Figure Box(Twips x0, Twips y0, Twips x1, Twips y1, RGBA fill, int depth) {
  Figure f;
  f.contours = {Start(x0, y0).L(x1, y0).L(x1, y1).L(x0, y1).L(x0, y0)};
  f.fill = fill;
  f.depth = depth;
  return f;
}

const RGBA kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255}, kWhite{255, 255, 255, 255};

TEST(Rasterizer, UpperDepthWinsAndSwappingDepthsSwapsTheResult) {
  Figure a = Box(0, 0, 600, 600, kRed, 1), b = Box(300, 300, 900, 900, kBlue, 2);
  Canvas one = OurRender(50, 50, kWhite, {a, b});
  EXPECT_EQ(one.At(20, 20), Argb(255, 0, 0, 255));
  a.depth = 3;
  Canvas two = OurRender(50, 50, kWhite, {b, a});
  EXPECT_EQ(two.At(20, 20), Argb(255, 255, 0, 0));
  EXPECT_EQ(two.At(40, 40), Argb(255, 0, 0, 255));
}

TEST(Rasterizer, HalfTransparentRedOverBlueUsesPremultipliedArithmetic) {
  for (int quality : {kQualityLow, kQualityMedium, kQualityHigh}) {
    Figure red = Box(200, 200, 800, 800, RGBA{255, 0, 0, 128}, 1);
    Canvas c = OurRender(50, 50, kBlue, {red}, quality);
    // src = 255 * 129 >> 8 = 128 red, alpha 128; dst = src + dst * (256 - 128) / 256.
    EXPECT_EQ(c.At(25, 25), Argb(255, 128, 0, 127)) << "quality " << quality;
    EXPECT_EQ(c.At(2, 2), Argb(255, 0, 0, 255));
  }
}

TEST(Rasterizer, EdgeAtHalfPixelGivesHalfCoverage) {
  // x = 10.5 pixels. The view scale 4/20 is held as 13107/65536, which maps 210 twips
  // to sub-pixel 41.99 (truncated to 41); 211 twips land on sub-pixel 42 = 10.5 pixels.
  Canvas c(20, 4);
  {
    ShapeMovie movie;
    Figure f = Box(211, -100, 1000, 200, kWhite, 1);
    movie.Add(WriteFigure(f));
    movie.Finish();
    RenderView view;
    LayerScene scene;
    scene.Add(movie.Source(0), Matrix{}, 1);
    view.BindBitmap(&c.target);
    view.SetView(FrameFor(c), IntRect{0, 0, 20, 4}, kQualityHigh, kShowAll);
    view.SetBackground(RGBA{0, 0, 0, 255}, 1);
    view.Update(scene);
  }
  uint32_t p = c.At(10, 1);
  EXPECT_NEAR(int((p >> 16) & 255), 128, 1);
  EXPECT_EQ(c.At(9, 1), Argb(255, 0, 0, 0));
  EXPECT_EQ(c.At(11, 1), Argb(255, 255, 255, 255));
}

TEST(Rasterizer, WithoutBackgroundTransparentContentCompositesOverTheBitmap) {
  Canvas c(30, 30, Argb(255, 0, 0, 255));
  ShapeMovie movie;
  movie.Add(WriteFigure(Box(0, 0, 400, 400, RGBA{255, 0, 0, 128}, 1)));
  movie.Finish();
  RenderView view;
  LayerScene scene;
  scene.Add(movie.Source(0), Matrix{}, 1);
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, 30, 30}, kQualityHigh, kShowAll);
  view.Update(scene);
  EXPECT_EQ(c.At(10, 10), Argb(255, 128, 0, 127));
  EXPECT_EQ(c.At(29, 29), Argb(255, 0, 0, 255));
}

// The optimised anti-aliasing (coverage runs, interned stacks, whole-pixel fast paths)
// against the plain definition: render at factor 1 on a canvas `aa` times larger and
// average each aa x aa block. Straight edges only, so both see the same crossings.
TEST(Rasterizer, AntiAliasingMatchesSupersampledReferenceOnRandomPolygons) {
  for (int aaQuality : {kQualityMedium, kQualityHigh}) {
    const int aa = AAFactorFor(aaQuality);
    for (uint32_t seed = 1; seed <= 6; seed++) {
      std::mt19937 rng(seed);
      auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
      const int W = 64, H = 48;
      bool transparent = seed % 2 == 0;
      std::vector<Figure> figs;
      for (int i = 0; i < 12; i++) {
        Figure f;
        Contour c = Start(uni(0, W * 20), uni(0, H * 20));
        int n = uni(3, 6);
        for (int k = 0; k < n; k++) c.L(uni(-200, W * 20 + 200), uni(-200, H * 20 + 200));
        c.L(c.x0, c.y0);
        f.contours = {c};
        f.fill = RGBA{uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), uint8_t(uni(0, 255)),
                      uint8_t(transparent ? uni(40, 255) : 255)};
        f.depth = i + 1;
        figs.push_back(f);
      }
      RGBA bg{uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), 255};
      ShapeMovie movie;
      for (const Figure& f : figs) movie.Add(WriteFigure(f));
      movie.Finish();
      // Both views map the movie to the same device sub-pixels.
      auto render = [&](Canvas& c, int quality) {
        RenderView view;
        LayerScene scene;
        for (size_t i = 0; i < figs.size(); i++) scene.Add(movie.Source(int(i)), Matrix{}, figs[i].depth);
        view.BindBitmap(&c.target);
        view.SetView(Rect{0, W * 20, 0, H * 20}, IntRect{0, 0, c.width, c.height}, quality,
                     kShowAll | kAlignLeft | kAlignTop);
        view.SetBackground(bg, 1);
        view.Update(scene);
        return view.viewMatrix();
      };
      Canvas ours(W, H), big(W * aa, H * aa);
      EXPECT_EQ(render(ours, aaQuality), render(big, kQualityLow));
      int worst = 0;
      for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
          uint32_t sum[4] = {0, 0, 0, 0};
          for (int sy = 0; sy < aa; sy++)
            for (int sx = 0; sx < aa; sx++) {
              uint32_t p = big.At(x * aa + sx, y * aa + sy);
              for (int ch = 0; ch < 4; ch++) sum[ch] += (p >> (8 * ch)) & 255;
            }
          uint32_t ref = 0;
          for (int ch = 0; ch < 4; ch++) ref |= (sum[ch] / (aa * aa)) << (8 * ch);
          worst = std::max(worst, ChannelError(ours.At(x, y), ref));
        }
      // Opaque scenes are exact; transparent ones compose top-down per sample in the
      // reference and bottom-up per run in the fast path, which rounds differently.
      EXPECT_LE(worst, transparent ? 3 : 0) << "seed " << seed << " aa " << aa;
    }
  }
}

}  // namespace
}  // namespace vesper::testing
