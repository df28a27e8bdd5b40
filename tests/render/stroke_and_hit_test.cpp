#include <gtest/gtest.h>

#include <cmath>

#include "render/hit_test.h"
#include "render/shape_builder.h"
#include "scene_figures.h"

namespace vesper::testing {
namespace {

// Builds one figure with an identity device matrix (twips = sub-pixels).
struct Built {
  ShapeMovie movie;
  std::unique_ptr<ShapeGeometry> geo;
  explicit Built(const Figure& f, int aa = 4, bool winding = false) {
    movie.Add(WriteFigure(f));
    movie.Finish();
    ShapeBuildOptions opt;
    opt.aaFactor = aa;
    opt.singleFillWinding = winding;
    geo = BuildShape(movie.Source(0), opt);
  }
  bool In(int x, int y) { return HitTestGeometry(*geo, x, y); }
};

Figure Stroke(Contour c, uint16_t width) {
  Figure f;
  f.contours = {c};
  f.line = RGBA{0, 0, 0, 255};
  f.lineWidth = width;
  return f;
}

TEST(HitTest, HolesEdgesEndsAndMasks) {
  Figure ring;
  ring.contours = {Circle(1000, 1000, 800), Circle(1000, 1000, 400)};
  ring.fill = RGBA{0, 0, 0, 255};
  Built b(ring);
  EXPECT_TRUE(b.In(1000, 400));    // in the ring
  EXPECT_FALSE(b.In(1000, 1000));  // in the hole
  EXPECT_FALSE(b.In(100, 100));    // outside
  // A square from y 40 to 80: the top end counts as a crossing, the bottom end not.
  Figure sq;
  sq.contours = {Start(40, 40).L(80, 40).L(80, 80).L(40, 80).L(40, 40)};
  sq.fill = RGBA{0, 0, 0, 255};
  Built s(sq);
  EXPECT_TRUE(s.In(60, 40));
  EXPECT_FALSE(s.In(60, 80));
  EXPECT_TRUE(s.In(40, 60));
  EXPECT_FALSE(s.In(80, 60));
}

TEST(HitTest, ClipLayerLimitsHitsOnMaskedLayers) {
  Figure mask;
  mask.contours = {Circle(1000, 1000, 400)};
  mask.fill = RGBA{0, 0, 0, 255};
  Figure box;
  box.contours = {Start(0, 0).L(2000, 0).L(2000, 2000).L(0, 2000).L(0, 0)};
  box.fill = RGBA{0, 0, 0, 255};
  ShapeMovie movie;
  movie.Add(WriteFigure(mask));
  movie.Add(WriteFigure(box));
  movie.Finish();
  RenderView view;
  Canvas c(100, 100);
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, 100, 100}, kQualityHigh, kShowAll);
  LayerScene scene;
  scene.Add(movie.Source(0), Matrix{}, 1, ColorXform{}, 2);
  SceneLayer& masked = scene.Add(movie.Source(1), Matrix{}, 2);
  SceneLayer& free = scene.Add(movie.Source(1), Matrix{}, 3);
  const Matrix& v = view.viewMatrix();
  auto X = [&](Twips x) { return v.MapX(x, 0); };
  auto Y = [&](Twips y) { return v.MapY(0, y); };
  EXPECT_TRUE(scene.HitTest(view, masked, X(1000), Y(1000)));
  EXPECT_FALSE(scene.HitTest(view, masked, X(100), Y(100)));  // in the box, outside the mask
  EXPECT_TRUE(scene.HitTest(view, free, X(100), Y(100)));
}

TEST(Stroker, OnePixelVerticalLineCoversExactlyOneColumnAtAnyTwipPosition) {
  for (Twips x = 400; x < 420; x++) {
    Figure f = Stroke(Start(x, 100).L(x, 900), 20);
    Canvas c = OurRender(40, 50, RGBA{255, 255, 255, 255}, {f});
    int dark = 0, partial = 0;
    for (int px = 0; px < 40; px++) {
      uint32_t p = c.At(px, 25);
      if (p == Argb(255, 0, 0, 0)) dark++;
      else if (p != Argb(255, 255, 255, 255)) partial++;
    }
    EXPECT_EQ(dark, 1) << "x " << x;
    EXPECT_EQ(partial, 0) << "x " << x;
  }
}

TEST(Stroker, HairlineIsOneDevicePixelWide) {
  for (int quality : {kQualityLow, kQualityMedium, kQualityHigh}) {
    Figure f = Stroke(Start(100, 410).L(900, 410), 0);
    Canvas c = OurRender(50, 40, RGBA{255, 255, 255, 255}, {f}, quality);
    int ink = 0;  // total darkness in one column, in 1/255 of a pixel
    for (int y = 0; y < 40; y++) ink += 255 - int(c.At(25, y) & 255);
    EXPECT_NEAR(ink, 255, 2) << "quality " << quality;
  }
}

TEST(Stroker, OpenPathHasRoundCapsAndRoundJoinOnlyOnTheOuterSide) {
  // Right along y = 1000, then down along x = 2000; width 400 (radius 200).
  Built b(Stroke(Start(1000, 1000).L(2000, 1000).L(2000, 2000), 400));
  // Outer corner: on the round join, not in the square corner a miter would fill.
  EXPECT_TRUE(b.In(2000 + 130, 1000 - 130));
  EXPECT_FALSE(b.In(2000 + 185, 1000 - 185));
  // Inner side is covered by the two segments.
  EXPECT_TRUE(b.In(2000 - 150, 1000 + 150));
  // Start cap (left of x = 1000) and end cap (below y = 2000) are round.
  EXPECT_TRUE(b.In(1000 - 190, 1000));
  EXPECT_FALSE(b.In(1000 - 185, 1000 - 185));
  EXPECT_TRUE(b.In(2000, 2000 + 190));
  EXPECT_FALSE(b.In(2000 + 185, 2000 + 185));
}

TEST(Stroker, SelfCrossingAndSharpCornersHaveNoHoles) {
  // A figure eight through (1000, 1000) and a hairpin with a very sharp corner.
  Built eight(Stroke(Start(500, 500).L(1500, 1500).L(1500, 500).L(500, 1500).L(500, 500), 200));
  EXPECT_TRUE(eight.In(1000, 1000));
  EXPECT_TRUE(eight.In(1000, 1000 - 60));
  Built pin(Stroke(Start(200, 1000).L(2000, 1100).L(200, 1200), 300));
  for (int x = 400; x < 2000; x += 50) EXPECT_TRUE(pin.In(x, 1100)) << x;
}

TEST(Stroker, LonePointIsDrawnAsADot) {
  Built dot(Stroke(Start(1000, 1000).L(1000, 1000), 400));
  EXPECT_TRUE(dot.In(1000, 1000));
  EXPECT_TRUE(dot.In(1000 + 150, 1000));
  EXPECT_FALSE(dot.In(1000 + 260, 1000));
}

}  // namespace
}  // namespace vesper::testing
