// Our HIGH-quality rendering against cairo drawing the same geometry. Interior pixels
// (whose 3x3 neighbourhood in the reference is one colour) must match exactly for opaque
// scenes and within 2 per channel where transparent colours blend (the two renderers
// round premultiplied products differently); edge pixels must stay within a mean error
// of 6 per channel (different sub-sample positions of the two anti-aliasers).
#include <gtest/gtest.h>

#include <cmath>

#include "scene_figures.h"
#include "support/run_program.h"

namespace vesper::testing {
namespace {

constexpr int kW = 200, kH = 150;
const RGBA kWhite{255, 255, 255, 255};

// Builds a 16.16 fixed-point matrix from a rotation and a uniform scale, with a twips translation.
// Here b is +sin and c is -sin. For example, 20 degrees at scale 1.2 gives a = lround(0.93969 *
// 1.2 * 65536) = 73900.
Matrix RotateScale(double degrees, double scale, Twips tx, Twips ty) {
  double r = degrees * 3.14159265358979323846 / 180;
  Matrix m;
  m.a = Fixed16(std::lround(std::cos(r) * scale * 65536));
  m.b = Fixed16(std::lround(std::sin(r) * scale * 65536));
  m.c = Fixed16(std::lround(-std::sin(r) * scale * 65536));
  m.d = Fixed16(std::lround(std::cos(r) * scale * 65536));
  m.tx = tx, m.ty = ty;
  return m;
}

// Steps 4π/5 (144 degrees) per point, so each point skips one vertex of a regular pentagon and the
// outline crosses itself as a pentagram. Angle -π/2 puts point 0 straight up from the centre.
Contour Star(Twips cx, Twips cy, Twips r) {
  const double pi = 3.14159265358979323846;
  auto pt = [&](int i, Twips& x, Twips& y) {
    double a = -pi / 2 + i * 4 * pi / 5;
    x = cx + Twips(std::lround(r * std::cos(a)));
    y = cy + Twips(std::lround(r * std::sin(a)));
  };
  Twips x, y;
  pt(0, x, y);
  Contour c = Start(x, y);
  for (int i = 1; i <= 5; i++) {
    // At i = 5, i % 5 gives point 0 again, so the contour ends exactly where it started.
    pt(i % 5, x, y);
    c.L(x, y);
  }
  return c;
}

// The check needs at least one interior pixel so that an image made only of edge pixels cannot
// pass on the edge mean alone. On failure both renderings go to PNG files.
void ExpectClose(const Canvas& ours, const Canvas& ref, int interiorTolerance, double edgeMean,
                 const char* name) {
  ImageDiff d = CompareImages(ours, ref);
  SCOPED_TRACE(std::string(name) + ": " + d.Describe());
  printf("%s: %s\n", name, d.Describe().c_str());
  EXPECT_GT(d.interiorPixels, 0);
  EXPECT_LE(d.interiorMaxError, interiorTolerance);
  EXPECT_LE(d.edgeMeanError, edgeMean);
  if (d.interiorMaxError > interiorTolerance || d.edgeMeanError > edgeMean) {
    // Kept in this test's own folder for a look.
    WritePng(ours, testing_support::TempPath(std::string(name) + "_ours.png"));
    WritePng(ref, testing_support::TempPath(std::string(name) + "_cairo.png"));
  }
}

TEST(CairoCompare, CurvedFillsWithHolesAndSelfIntersectionEvenOdd) {
  Figure ring;
  // The inner circle lies wholly inside the outer one (its centre is about 112 twips off, plus
  // radius 450, under 1000), so even-odd cuts it out as a hole.
  ring.contours = {Circle(1200, 1200, 1000), Circle(1300, 1150, 450)};
  ring.fill = RGBA{200, 30, 30, 255};
  Figure star;
  // The pentagram's centre is wound twice, so even-odd leaves it unfilled. The winding test below
  // checks the opposite.
  star.contours = {Star(3000, 1600, 1200)};
  star.fill = RGBA{20, 120, 220, 255};
  star.depth = 2;
  Figure blob;
  // Three quadratic segments that end back at the start point, giving one closed curved outline.
  blob.contours = {Start(400, 2400).Q(1200, 1800, 2000, 2500).Q(2400, 2900, 1600, 2950).Q(500, 3100, 400, 2400)};
  blob.fill = RGBA{30, 160, 60, 255};
  blob.depth = 3;
  std::vector<Figure> figs{ring, star, blob};
  ExpectClose(OurRender(kW, kH, kWhite, figs), CairoRender(kW, kH, kWhite, figs), 0, 6.0,
              "evenodd");
}

TEST(CairoCompare, SelfIntersectingStarUnderWinding) {
  Figure star;
  star.contours = {Star(2000, 1500, 1400)};
  star.fill = RGBA{120, 20, 160, 255};
  std::vector<Figure> figs{star};
  Canvas ours(kW, kH);
  {
    ShapeMovie movie;
    movie.Add(WriteFigure(star));
    movie.Finish();
    RenderView view;  // outlives the scene's geometry, which refers to its backend
    LayerScene scene;
    scene.Add(movie.Source(0), star.matrix, 1).windingFills = true;
    view.BindBitmap(&ours.target);
    view.SetView(FrameFor(ours), IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
    view.SetBackground(kWhite, 1);
    view.Update(scene);
  }
  ExpectClose(ours, CairoRender(kW, kH, kWhite, figs, true), 0, 6.0, "winding");
  // The centre of the star is filled under Winding.
  EXPECT_EQ(ours.At(100, 75), Argb(255, 120, 20, 160));
}

TEST(CairoCompare, ThickAndThinStrokesWithJoinsAndCaps) {
  Figure zigzag;
  zigzag.contours = {Start(300, 400).L(1200, 2600).L(1700, 500).L(2300, 2400).L(3700, 900)};
  zigzag.line = RGBA{10, 10, 120, 255};
  zigzag.lineWidth = 200;
  Figure curve;
  curve.contours = {Start(300, 2800).Q(2000, 1200, 3700, 2800)};
  curve.line = RGBA{200, 100, 0, 255};
  curve.lineWidth = 100;
  curve.depth = 2;
  Figure hair;
  hair.contours = {Start(200, 200).L(3800, 1700)};
  hair.line = RGBA{0, 0, 0, 255};
  // A zero line width is its own case, alongside the 100 and 200 twip strokes.
  hair.lineWidth = 0;
  hair.depth = 3;
  Figure tri;
  // The triangle closes on its first point, so the stroke has joins at all three corners and the
  // fill is outlined.
  tri.contours = {Start(2600, 2000).L(3600, 2200).L(3000, 2900).L(2600, 2000)};
  tri.fill = RGBA{250, 220, 0, 255};
  tri.line = RGBA{0, 120, 0, 255};
  tri.lineWidth = 120;
  tri.depth = 4;
  std::vector<Figure> figs{zigzag, curve, hair, tri};
  ExpectClose(OurRender(kW, kH, kWhite, figs), CairoRender(kW, kH, kWhite, figs), 0, 6.0,
              "strokes");
}

TEST(CairoCompare, ClipLayerMasksSiblingsUpToItsDepth) {
  Figure mask;
  mask.contours = {Circle(2000, 1500, 1100)};
  mask.fill = RGBA{0, 0, 0, 255};
  mask.depth = 1;
  // The mask at depth 1 with clipDepth 3 shapes the figures at depths 2 and 3. The black fill
  // itself is not expected in the picture: pixels outside the circle stay white.
  mask.clipDepth = 3;
  Figure red;
  // This rectangle covers the whole 4000 by 3000 twip area, so wherever it appears it traces the
  // circle's outline.
  red.contours = {Start(0, 0).L(4000, 0).L(4000, 3000).L(0, 3000).L(0, 0)};
  red.fill = RGBA{220, 40, 40, 255};
  red.depth = 2;
  Figure bars;
  for (int i = 0; i < 8; i++) {
    // Eight bars, each 200 twips wide, start every 420 twips, from 400 to 3340.
    Twips x = 400 + i * 420;
    bars.contours.push_back(Start(x, 200).L(x + 200, 200).L(x + 200, 2800).L(x, 2800).L(x, 200));
  }
  bars.fill = RGBA{40, 40, 220, 255};
  bars.depth = 3;
  Figure outside;  // deeper than the clip depth: not masked
  outside.contours = {Start(2800, 1800).L(3900, 1800).L(3900, 2900).L(2800, 2900).L(2800, 1800)};
  outside.fill = RGBA{30, 180, 30, 255};
  outside.depth = 4;
  std::vector<Figure> figs{mask, red, bars, outside};
  Canvas ours = OurRender(kW, kH, kWhite, figs);
  ExpectClose(ours, CairoRender(kW, kH, kWhite, figs), 0, 6.0, "clip");
  EXPECT_EQ(ours.At(5, 5), Argb(255, 255, 255, 255));     // outside the circle
  EXPECT_EQ(ours.At(190, 140), Argb(255, 30, 180, 30));   // unmasked sibling
}

TEST(CairoCompare, NestedTransformsAndAlphaColorTransforms) {
  Figure a;
  a.contours = {Start(-600, -400).L(600, -400).L(600, 400).L(-600, 400).L(-600, -400)};
  a.fill = RGBA{200, 0, 0, 255};
  // Every figure concatenates its own rotation with the same parent matrix, so the three move as
  // one group.
  Matrix parent = RotateScale(20, 1.2, 1800, 1400);
  a.matrix = Concat(RotateScale(15, 1.0, 200, 0), parent);
  a.depth = 1;
  Figure b = a;
  b.fill = RGBA{0, 0, 220, 255};
  b.matrix = Concat(RotateScale(-40, 0.8, 700, 300), parent);
  // Only the multiply terms are flagged, so b's alpha is scaled and no offset is added. Figure c
  // below sets both flags.
  b.cxform.flags = ColorXform::kHasMul;
  b.cxform.aMul = 128;
  b.depth = 2;
  Figure c;
  c.contours = {Circle(0, 0, 700)};
  // The fill alpha of 200 is itself translucent before the colour transform, so c blends with a
  // and b. That is why this call allows an interior error of 2.
  c.fill = RGBA{0, 160, 0, 200};
  c.matrix = Concat(RotateScale(0, 1.5, -300, 300), parent);
  c.cxform.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  c.cxform.aMul = 200;
  c.cxform.rAdd = 40;
  c.depth = 3;
  std::vector<Figure> figs{a, b, c};
  ExpectClose(OurRender(kW, kH, kWhite, figs), CairoRender(kW, kH, kWhite, figs), 2, 6.0,
              "alpha");
}

}  // namespace
}  // namespace vesper::testing
