/*
 * Checks that the shape builder produces the same pixels or geometry for shape tag bodies written
 * by ShapeWriter, whatever their tag number, count escape and fill side, and that it handles style
 * resets, a missing bitmap, colour transforms, line widths, malformed bodies, coordinates beyond
 * sixteen bits and an unclosed fill. Most tests go through RenderShapes, which finishes a
 * ShapeMovie, puts every source in a LayerScene and draws it onto a white canvas. Others call
 * BuildShape directly with ShapeBuildOptions and inspect the colour records or edges it returns.
 */
#include "render/shape_builder.h"

#include <gtest/gtest.h>

#include <random>

#include "render/fill_backend.h"
#include "scene_figures.h"

namespace vesper::testing {
namespace {

const RGBA kWhite{255, 255, 255, 255};

// Renders shape tags (bodies written by `write`) at HIGH quality on a white background.
template <typename Write>
Canvas RenderShapes(int w, int h, Write write) {
  ShapeMovie movie;
  write(movie);
  // Finish comes before any Source call, as it does in every test here.
  movie.Finish();
  Canvas c(w, h);
  RenderView view;
  LayerScene scene;
  // There is no source count, so sources are added until Source throws std::out_of_range. Each
  // gets the number i + 1, so source 0 is added with 1.
  for (int i = 0;; i++) {
    try {
      scene.Add(movie.Source(i), Matrix{}, i + 1);
    } catch (const std::out_of_range&) {
      break;
    }
  }
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, w, h}, kQualityHigh, kShowAll);
  view.SetBackground(kWhite, 1);
  view.Update(scene);
  return c;
}

// A closed square with corners (100, 100) and (500, 500), filled red through fill style 0 or 1.
// The caller chooses the tag number and whether the count escape is forced.
ShapeWriter Square(int tag, bool escape, bool useFill1) {
  ShapeWriter w(tag);
  w.ForceCountEscape(escape);
  int f = w.SolidFill(RGBA{200, 20, 20, 255});
  w.MoveTo(100, 100);
  if (useFill1) w.SetFill1(f);
  else w.SetFill0(f);
  w.LineTo(500, 100);
  w.LineTo(500, 500);
  w.LineTo(100, 500);
  w.LineTo(100, 100);
  return w;
}

// The tag 32 render is checked to be red at its centre first, so a blank canvas cannot satisfy the
// comparison. The 12 variants (3 tags × escape × fill side) must then match it pixel for pixel.
TEST(ShapeBuilder, CountEscapeAndFillSideReadTheSameForEveryShapeTag) {
  Canvas plain = RenderShapes(30, 30, [](ShapeMovie& m) { m.Add(Square(32, false, false)); });
  EXPECT_EQ(plain.At(15, 15), Argb(255, 200, 20, 20));
  for (int tag : {2, 22, 32})
    for (bool escape : {false, true})
      for (bool fill1 : {false, true}) {
        Canvas c = RenderShapes(30, 30, [&](ShapeMovie& m) { m.Add(Square(tag, escape, fill1)); });
        EXPECT_EQ(c.pixels, plain.pixels) << "tag " << tag << " escape " << escape << " fill1 " << fill1;
      }
}

// At 20 twips per pixel, as the expected pixels assume, red covers pixels 0..30, blue 10..40 and
// green 35..39. Pixel 5 is red only, 20 is red and blue, and 37 is blue and green.
TEST(ShapeBuilder, NewStylesReplaceTheArraysAndDrawAboveEarlierStyles) {
  Canvas c = RenderShapes(40, 20, [](ShapeMovie& m) {
    ShapeWriter w(32);
    int red = w.SolidFill(RGBA{255, 0, 0, 255});
    w.MoveTo(0, 0);
    w.SetFill0(red);
    w.LineTo(600, 0), w.LineTo(600, 400), w.LineTo(0, 400), w.LineTo(0, 0);
    w.NewStyles();
    w.SolidFill(RGBA{0, 0, 255, 255});  // index 1 of the new array
    int green = w.SolidFill(RGBA{0, 255, 0, 255});
    w.MoveTo(200, 0);
    // The literal 1 is used instead of a returned index, so the test relies on numbering
    // restarting after NewStyles.
    w.SetFill0(1);
    w.LineTo(800, 0), w.LineTo(800, 400), w.LineTo(200, 400), w.LineTo(200, 0);
    w.MoveTo(700, 0);
    w.SetFill0(green);
    w.LineTo(780, 0), w.LineTo(780, 400), w.LineTo(700, 400), w.LineTo(700, 0);
    m.Add(w);
  });
  EXPECT_EQ(c.At(5, 10), Argb(255, 255, 0, 0));
  EXPECT_EQ(c.At(20, 10), Argb(255, 0, 0, 255));  // new blue above the old red
  EXPECT_EQ(c.At(37, 10), Argb(255, 0, 255, 0));
}

// Bitmap id 77 is never defined in the movie, and the fill is expected to come out as opaque red.
TEST(ShapeBuilder, BitmapFillNamingNoBitmapPaintsOpaqueRed) {
  Canvas c = RenderShapes(30, 30, [](ShapeMovie& m) {
    ShapeWriter w(32);
    int f = w.BitmapFill(77, Matrix{}, true);
    w.MoveTo(100, 100);
    w.SetFill0(f);
    w.LineTo(500, 100), w.LineTo(500, 500), w.LineTo(100, 500), w.LineTo(100, 100);
    m.Add(w);
  });
  EXPECT_EQ(c.At(15, 15), Argb(255, 255, 0, 0));
}

TEST(ShapeBuilder, ColorTransformAndAlphaArePremultiplied) {
  ShapeMovie movie;
  movie.Add(Square(32, false, false));
  movie.Finish();
  ShapeBuildOptions opt;
  opt.cxform.flags = ColorXform::kHasMul | ColorXform::kHasAdd;
  opt.cxform.aMul = 128;
  opt.cxform.gAdd = 100;
  auto g = BuildShape(movie.Source(0), opt);
  ASSERT_TRUE(g);
  ASSERT_GE(g->records.size(), 1u);
  const ColorRecord& r = g->records[0];
  // The alpha multiplier brings alpha down to 127, so the record is expected to be flagged
  // transparent.
  EXPECT_TRUE(r.transparent);
  // R 200, G 120, B 20, A 255 * 128 >> 8 = 127 -> each colour c * (127 + 1) >> 8.
  EXPECT_EQ(r.color, Pixel64::FromBGRA(20 * 128 >> 8, 120 * 128 >> 8, 200 * 128 >> 8, 127));
}

// Fixed16 0x10000 is a scale of 1.0. For example, 100 twips at 0x8000 (0.5) gives 50, and 1 twip
// at 0x1000 (1/16) gives 1. A width of 0 still expects a band of 1 through the std::max below.
TEST(ShapeBuilder, LineWidthsInDeviceUnits) {
  struct Case {
    uint16_t twips;
    Fixed16 scale;
    int32_t expected;
  } cases[] = {{20, 0x10000, 20}, {100, 0x8000, 50}, {1, 0x1000, 1}, {0, 0x10000, 0}};
  for (const Case& c : cases) {
    ShapeWriter w(32);
    int l = w.LineStyle(c.twips, RGBA{0, 0, 0, 255});
    w.MoveTo(0, 0);
    w.SetLine(l);
    w.LineTo(100, 0);
    ShapeMovie movie;
    movie.Add(w);
    movie.Finish();
    ShapeBuildOptions opt;
    opt.device.a = opt.device.d = c.scale;
    // An aaFactor of 1 makes sub-pixels equal to device units, so the band height can be compared
    // with the width directly.
    opt.aaFactor = 1;
    auto g = BuildShape(movie.Source(0), opt);
    ASSERT_TRUE(g);
    // A horizontal stroke of width w becomes a band w sub-pixels tall (at least 1).
    int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const Edge& e : g->edges) top = std::min<int32_t>(top, e.y0), bottom = std::max<int32_t>(bottom, e.y1);
    int32_t expected = std::max(c.expected, 1);
    EXPECT_NEAR(bottom - top, expected, 1) << "width " << c.twips;
  }
}

// Malformed bodies: truncated at every length, and random bytes after a valid header.
// Nothing may read past the tag (the sanitizers watch) and building always finishes.
TEST(ShapeBuilder, MalformedBodiesDrawLessAndNeverReadPastTheTag) {
  ShapeWriter w(32);
  int f = w.SolidFill(RGBA{1, 2, 3, 255});
  int l = w.LineStyle(40, RGBA{4, 5, 6, 255});
  w.MoveTo(0, 0);
  w.SetFill0(f);
  w.SetLine(l);
  w.CurveTo(300, 0, 300, 300);
  w.LineTo(0, 300);
  w.LineTo(0, 0);
  std::vector<uint8_t> full = w.Body(1);
  std::mt19937 rng(99);
  std::vector<std::vector<uint8_t>> bodies;
  // Every proper prefix of the valid body, from the empty body up to one byte short.
  for (size_t n = 0; n < full.size(); n++) bodies.emplace_back(full.begin(), full.begin() + n);
  for (int i = 0; i < 200; i++) {
    // The first 11 bytes are kept as a valid header and followed by 0 to 63 random bytes. The
    // fixed seed 99 makes the cases repeat from run to run.
    std::vector<uint8_t> b(full.begin(), full.begin() + 11);
    size_t extra = rng() % 64;
    for (size_t k = 0; k < extra; k++) b.push_back(uint8_t(rng()));
    bodies.push_back(b);
  }
  ShapeMovie movie;
  for (auto& b : bodies) movie.AddRaw(32, b);
  movie.Finish();
  FillBackend backend;
  for (size_t i = 0; i < bodies.size(); i++) {
    ShapeBuildOptions opt;
    opt.backend = &backend;
    // BuildShape may return null for a broken body. When it does return geometry, every edge must
    // run strictly downwards.
    auto g = BuildShape(movie.Source(int(i)), opt);
    if (g)
      for (const Edge& e : g->edges) EXPECT_LT(e.y0, e.y1);
  }
}

// ±100000 lies outside the signed sixteen-bit range of ±32767. The inner contour, 200..600 twips
// (pixels 10..30), uses the same fill and is expected to stay white.
TEST(ShapeBuilder, ShapeFarBeyondTheSixteenBitRangeStillDrawsItsVisiblePart) {
  // A square from -100000 to +100000 twips around the view, and a small hole in view.
  Canvas c = RenderShapes(40, 40, [](ShapeMovie& m) {
    ShapeWriter w(32);
    int f = w.SolidFill(RGBA{0, 0, 0, 255});
    w.MoveTo(-100000, -100000);
    w.SetFill0(f);
    w.LineTo(100000, -100000), w.LineTo(100000, 100000), w.LineTo(-100000, 100000), w.LineTo(-100000, -100000);
    w.MoveTo(200, 200);
    w.LineTo(600, 200), w.LineTo(600, 600), w.LineTo(200, 600), w.LineTo(200, 200);
    m.Add(w);
  });
  EXPECT_EQ(c.At(2, 2), Argb(255, 0, 0, 0));
  EXPECT_EQ(c.At(39, 39), Argb(255, 0, 0, 0));
  EXPECT_EQ(c.At(20, 20), Argb(255, 255, 255, 255));
}

}  // namespace
}  // namespace vesper::testing

namespace vesper::testing {
namespace {

// The single edge at x = 200 (pixel 10) runs from above the canvas to below it. Columns left of it
// must stay white and columns right of it must be black on every row.
TEST(ShapeBuilder, UnclosedFillCoversTheRestOfItsRowsInsteadOfLeavingThemUnpainted) {
  Canvas c = RenderShapes(30, 30, [](ShapeMovie& m) {
    ShapeWriter w(32);
    int f = w.SolidFill(RGBA{0, 0, 0, 255});
    w.MoveTo(200, -100);
    w.SetFill0(f);
    w.LineTo(200, 700);  // one edge: the fill is never switched off
    m.Add(w);
  });
  for (int y = 0; y < 30; y++) {
    EXPECT_EQ(c.At(5, y), Argb(255, 255, 255, 255));
    EXPECT_EQ(c.At(20, y), Argb(255, 0, 0, 0));
  }
}

}  // namespace
}  // namespace vesper::testing
