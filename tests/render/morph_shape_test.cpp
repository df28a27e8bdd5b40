// Morph shapes drawn by the stage renderer, against plain shapes drawn by the same
// player: at ratio 0 a morph is its start shape, at 65535 within one unit of its end
// shape, and at 32768 (with values chosen so the interpolation is exact) the shape whose
// every value lies half way. Styles, second fills, clip layers, ratio changes, hit tests
// on the outline and malformed bodies are covered too.
#include <gtest/gtest.h>

#include <optional>

#include "base/ratio_interpolation.h"
#include "render/character_outline.h"
#include "render/morph_writer.h"
#include "render/view_matrix.h"
#include "stage_fixture.h"

namespace vesper::testing {
namespace {

constexpr int kW = 200, kH = 150;
constexpr Twips kPx = kTwipsPerPixel;

// A quadrilateral with one curved side: corners p0..p3 and the curve's control c.
struct Quad {
  Twips p[4][2];
  Twips c[2];
};

// Start and end chosen so every coordinate difference is a multiple of 40 twips: the half
// way point is a whole pixel, exact in device sub-pixels.
const Quad kStart{{{400, 400}, {2400, 600}, {2200, 2400}, {600, 2200}}, {3000, 1600}};
const Quad kEnd{{{1200, 800}, {3600, 400}, {2800, 2800}, {800, 2600}}, {3400, 2400}};

Quad Half(const Quad& s, const Quad& e) {
  Quad h;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 2; ++k) h.p[i][k] = (s.p[i][k] + e.p[i][k]) / 2;
  for (int k = 0; k < 2; ++k) h.c[k] = (s.c[k] + e.c[k]) / 2;
  return h;
}

void DrawQuad(ShapeWriter& w, const Quad& q, int fill, int line, bool secondFill = false) {
  w.MoveTo(q.p[0][0], q.p[0][1]);
  if (fill) secondFill ? w.SetFill1(fill) : w.SetFill0(fill);
  if (line) w.SetLine(line);
  w.LineTo(q.p[1][0], q.p[1][1]);
  w.CurveTo(q.c[0], q.c[1], q.p[2][0], q.p[2][1]);
  w.LineTo(q.p[3][0], q.p[3][1]);
  w.LineTo(q.p[0][0], q.p[0][1]);
}

struct Styles {
  RGBA fill;
  uint16_t lineWidth;
  RGBA line;
};
const Styles kStartStyles{{200, 40, 40, 255}, 40, {0, 0, 0, 255}};
const Styles kEndStyles{{40, 200, 120, 255}, 120, {0, 0, 200, 255}};
const Styles kHalfStyles{{120, 120, 80, 255}, 80, {0, 0, 100, 255}};

std::vector<uint8_t> MorphMovie(uint16_t ratio, bool secondFill = false,
                                std::optional<uint16_t> clipDepth = {}) {
  MorphWriter m;
  int fill = m.SolidFill(kStartStyles.fill, kEndStyles.fill);
  int line = m.LineStyle(kStartStyles.lineWidth, kEndStyles.lineWidth, kStartStyles.line, kEndStyles.line);
  DrawQuad(m.start(), kStart, fill, line, secondFill);
  DrawQuad(m.end(), kEnd, fill, line, secondFill);
  MovieBuilder b = CanvasMovie(kW, kH);
  b.Tag(TagCode::DefineMorphShape, m.Body(1));
  b.Tag(TagCode::PlaceObject2, Place(1, 1, ratio, clipDepth));
  return b.ShowFrame().Build();
}

std::vector<uint8_t> ShapeMovieOf(const Quad& q, const Styles& s) {
  ShapeWriter w(32);
  int fill = w.SolidFill(s.fill);
  int line = w.LineStyle(s.lineWidth, s.line);
  DrawQuad(w, q, fill, line);
  MovieBuilder b = CanvasMovie(kW, kH);
  b.Tag(TagCode::DefineShape3, w.Body(1));
  b.Tag(TagCode::PlaceObject2, Place(1, 1));
  return b.ShowFrame().Build();
}

// The fill outline (device sub-pixels of the test canvas) of the morph at `ratio`, and
// of a plain shape.
std::vector<Edge> MorphFillEdges(uint16_t ratio) {
  MorphWriter m;
  int fill = m.SolidFill(kStartStyles.fill, kEndStyles.fill);
  DrawQuad(m.start(), kStart, fill, 0);
  DrawQuad(m.end(), kEnd, fill, 0);
  const std::vector<uint8_t> body = m.Body(1);
  MovieBuffer buffer = MovieBuffer::FromBytes(body);
  MovieReader r(&buffer, 2);
  MorphSource source;
  source.buffer = &buffer;
  source.startBounds = r.ReadRect();
  source.endBounds = r.ReadRect();
  source.body = r.position();
  source.end = MoviePos(body.size());
  ShapeBuildOptions opt;
  opt.device = ComputeViewMatrix(Rect{0, kW * kPx, 0, kH * kPx}, IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
  opt.fillOnly = true;
  return BuildMorph(source, ratio, opt)->edges;
}

std::vector<Edge> ShapeFillEdges(const Quad& q) {
  ShapeWriter w(32);
  DrawQuad(w, q, w.SolidFill(kEndStyles.fill), 0);
  ShapeMovie movie;
  movie.Add(w);
  movie.Finish();
  ShapeBuildOptions opt;
  opt.device = ComputeViewMatrix(Rect{0, kW * kPx, 0, kH * kPx}, IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
  opt.fillOnly = true;
  return BuildShape(movie.Source(0), opt)->edges;
}

int CountDifferent(const Canvas& a, const Canvas& b) {
  int n = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
  return n;
}

TEST(MorphShape, MatchesThePlainShapeAtTheStartHalfWayAndTheEnd) {
  struct Case {
    const char* name;
    uint16_t ratio;
    Quad quad;
    Styles styles;
    bool exact;
  };
  const Case cases[] = {
      {"ratio 0 is the start shape", 0, kStart, kStartStyles, true},
      {"ratio 32768 is the half-way shape", 32768, Half(kStart, kEnd), kHalfStyles, true},
      {"ratio 65535 is within a unit of the end shape", 65535, kEnd, kEndStyles, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas morph = RenderMovie(MorphMovie(c.ratio), kW, kH);
    Canvas plain = RenderMovie(ShapeMovieOf(c.quad, c.styles), kW, kH);
    ImageDiff d = CompareImages(morph, plain);
    EXPECT_GT(d.interiorPixels, 1000);
    if (c.exact) {
      EXPECT_EQ(CountDifferent(morph, plain), 0) << d.Describe();
    } else {
      // One unit of every colour channel; the outline is compared below.
      EXPECT_LE(d.interiorMaxError, 1) << d.Describe();
      EXPECT_LE(d.edgeMeanError, 12.0) << d.Describe();
      const std::vector<Edge> morphEdges = MorphFillEdges(c.ratio), plainEdges = ShapeFillEdges(c.quad);
      ASSERT_EQ(morphEdges.size(), plainEdges.size());
      for (size_t i = 0; i < morphEdges.size(); ++i) {
        const Edge &a = morphEdges[i], &b = plainEdges[i];
        for (auto [u, v] : {std::pair{a.x0, b.x0}, {a.y0, b.y0}, {a.cx, b.cx}, {a.cy, b.cy}, {a.x1, b.x1}, {a.y1, b.y1}})
          EXPECT_LE(std::abs(u - v), 1) << "edge " << i;
      }
    }
    // The morph really moved: the start shape's fill is gone at the end.
    if (c.ratio == 65535) {
      EXPECT_EQ(morph.At(25, 25), Argb(255, 255, 255, 255)) << "the start corner is left behind";
    }
  }
}

TEST(MorphShape, AnEdgeWithOnlyItsSecondFillDrawsLikeOneWithItsFirst) {
  for (uint16_t ratio : {uint16_t(0), uint16_t(20000)}) {
    Canvas first = RenderMovie(MorphMovie(ratio, false), kW, kH);
    Canvas second = RenderMovie(MorphMovie(ratio, true), kW, kH);
    EXPECT_EQ(CountDifferent(first, second), 0) << "ratio " << ratio;
    EXPECT_NE(first.At(80, 60), Argb(255, 255, 255, 255)) << "filled";
  }
}

Matrix Scaled(Fixed16 a, Fixed16 d, Fixed16 b, Fixed16 c, Twips tx, Twips ty) {
  return Matrix{a, b, c, d, tx, ty};
}

TEST(MorphShape, GradientsInterpolateMatrixStopsAndColours) {
  for (bool radial : {false, true}) {
    SCOPED_TRACE(radial ? "radial" : "linear");
    const Matrix sm = Scaled(6000, 4000, 800, -400, 1000, 1000);
    const Matrix em = Scaled(9000, 7000, -1200, 2000, 3000, 2000);
    MorphWriter m;
    int fill = m.GradientFill(sm, em,
                              {{0, {250, 0, 0, 255}, 40, {0, 250, 0, 255}},
                               {128, {0, 0, 250, 255}, 200, {250, 250, 0, 255}},
                               {250, {0, 250, 250, 255}, 254, {20, 20, 20, 255}}},
                              radial);
    m.start().SetFill0(fill);
    m.start().Rectangle(0, 0, 4000, 3000);
    m.end().Rectangle(0, 0, 4000, 3000);
    MovieBuilder b = CanvasMovie(kW, kH);
    b.Tag(TagCode::DefineMorphShape, m.Body(1)).Tag(TagCode::PlaceObject2, Place(1, 1, 32768)).ShowFrame();

    ShapeWriter w(32);
    const Matrix half{7500, -200, 800, 5500, 2000, 1500};
    w.SetFill0(w.LinearGradientFill(half,
                                    {{20, {125, 125, 0, 255}}, {164, {125, 125, 125, 255}},
                                     {252, {10, 135, 135, 255}}},
                                    radial));
    w.Rectangle(0, 0, 4000, 3000);
    MovieBuilder p = CanvasMovie(kW, kH);
    p.Tag(TagCode::DefineShape3, w.Body(1)).Tag(TagCode::PlaceObject2, Place(1, 1)).ShowFrame();

    Canvas morph = RenderMovie(b.Build(), kW, kH);
    Canvas plain = RenderMovie(p.Build(), kW, kH);
    EXPECT_EQ(CountDifferent(morph, plain), 0);
    EXPECT_NE(morph.At(5, 5), morph.At(100, 75)) << "a gradient, not one colour";
  }
}

std::vector<uint8_t> LosslessImage() {
  // 2 x 2 ARGB pixels: red, green / blue, yellow.
  const std::vector<uint8_t> raw = {255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0};
  std::vector<uint8_t> z = ZlibCompress(raw.data(), raw.size());
  std::vector<uint8_t> body = {9, 0, 5, 2, 0, 2, 0};  // id 9, format 5, 2 x 2
  body.insert(body.end(), z.begin(), z.end());
  return body;
}

TEST(MorphShape, BitmapFillsKeepTheirStartMatrix) {
  Matrix sm;
  sm.a = sm.d = 40 * 65536;  // an image pixel is 40 twips: two screen pixels
  sm.tx = sm.ty = 400;
  Matrix em = sm;
  em.a = em.d = 10 * 65536;
  em.tx = 2000;
  MorphWriter m;
  int fill = m.BitmapFill(9, sm, em, true);
  m.start().SetFill0(fill);
  m.start().Rectangle(0, 0, 4000, 3000);
  m.end().Rectangle(200, 0, 4000, 3200);
  MovieBuilder b = CanvasMovie(kW, kH);
  b.Tag(TagCode::DefineBitsLossless2, LosslessImage())
      .Tag(TagCode::DefineMorphShape, m.Body(1))
      .Tag(TagCode::PlaceObject2, Place(1, 1, 32768))
      .ShowFrame();
  ShapeWriter w(32);
  w.SetFill0(w.BitmapFill(9, sm, true));
  w.MoveTo(100, 0);
  w.LineTo(4000, 0);
  w.LineTo(4000, 3100);
  w.LineTo(100, 3100);
  w.LineTo(100, 0);
  MovieBuilder p = CanvasMovie(kW, kH);
  p.Tag(TagCode::DefineBitsLossless2, LosslessImage())
      .Tag(TagCode::DefineShape3, w.Body(1))
      .Tag(TagCode::PlaceObject2, Place(1, 1))
      .ShowFrame();
  Canvas morph = RenderMovie(b.Build(), kW, kH);
  Canvas plain = RenderMovie(p.Build(), kW, kH);
  EXPECT_EQ(CountDifferent(morph, plain), 0);
  EXPECT_NE(morph.At(20, 20), Argb(255, 255, 255, 255)) << "the image is drawn";
}

// A red rectangle under a morph clip layer shows only inside the morph's outline.
TEST(MorphShape, WorksAsAClipLayer) {
  auto movie = [](bool morph) {
    ShapeWriter red(32);
    red.SetFill0(red.SolidFill(RGBA{220, 30, 30, 255}));
    red.Rectangle(0, 0, 4000, 3000);
    MovieBuilder b = CanvasMovie(kW, kH);
    if (morph) {
      MorphWriter m;
      int fill = m.SolidFill(RGBA{0, 0, 0, 255}, RGBA{0, 0, 0, 255});
      DrawQuad(m.start(), kStart, fill, 0);
      DrawQuad(m.end(), kEnd, fill, 0);
      b.Tag(TagCode::DefineMorphShape, m.Body(1));
      b.Tag(TagCode::DefineShape3, red.Body(2));
      b.Tag(TagCode::PlaceObject2, Place(1, 1, 32768, 2));
    } else {
      ShapeWriter w(32);
      DrawQuad(w, Half(kStart, kEnd), w.SolidFill(RGBA{0, 0, 0, 255}), 0);
      b.Tag(TagCode::DefineShape3, w.Body(1));
      b.Tag(TagCode::DefineShape3, red.Body(2));
      b.Tag(TagCode::PlaceObject2, Place(1, 1, {}, 2));
    }
    b.Tag(TagCode::PlaceObject2, Place(2, 2));
    return b.ShowFrame().Build();
  };
  Canvas morph = RenderMovie(movie(true), kW, kH);
  Canvas plain = RenderMovie(movie(false), kW, kH);
  EXPECT_EQ(CountDifferent(morph, plain), 0);
  EXPECT_EQ(morph.At(5, 140), Argb(255, 255, 255, 255)) << "outside the mask";
  EXPECT_EQ(morph.At(100, 60), Argb(255, 220, 30, 30)) << "inside the mask";
}

// A PlaceObject2 that only changes the ratio redraws the morph's old and new areas and
// nothing else: a pixel painted over elsewhere stays as it was.
TEST(MorphShape, ARatioChangeRedrawsOnlyTheMorphsArea) {
  MorphWriter m;
  int fill = m.SolidFill(RGBA{0, 0, 200, 255}, RGBA{0, 200, 0, 255});
  m.start().SetFill0(fill);
  m.start().Rectangle(200, 200, 1000, 1000);
  m.end().Rectangle(600, 200, 1400, 1000);
  MovieBuilder b = CanvasMovie(kW, kH);
  b.Tag(TagCode::DefineMorphShape, m.Body(1)).Tag(TagCode::PlaceObject2, Place(1, 1, 0)).ShowFrame();
  b.Tag(TagCode::PlaceObject2, Place(1, 1, 65535, {}, true)).ShowFrame();
  StageRig rig(kW, kH);
  rig.Start(b.Build());
  ASSERT_TRUE(rig.Draw());
  EXPECT_EQ(rig.canvas.At(20, 20), Argb(255, 0, 0, 200));
  const uint32_t marker = Argb(255, 1, 2, 3);
  rig.canvas.pixels[size_t(100) * kW + 150] = marker;  // far from the morph
  rig.Tick();
  ASSERT_TRUE(rig.Draw());
  EXPECT_EQ(rig.canvas.At(20, 20), Argb(255, 255, 255, 255)) << "left the start area";
  // At 65535 each channel stops one unit short of the end colour when it rises.
  EXPECT_EQ(rig.canvas.At(60, 20), Argb(255, 0, 199, 0)) << "the end shape";
  EXPECT_EQ(rig.canvas.At(150, 100), marker) << "outside the morph's area nothing is redrawn";
  EXPECT_FALSE(rig.Draw()) << "an unchanged ratio keeps the built lists";
}

// Points that travel 40000 twips: (e - s) * r passes 32 bits, and the bounds, the hit
// test and the drawing still find the shape near its end.
TEST(MorphShape, PointsTravellingFortyThousandTwipsStayOnTheirPath) {
  MorphWriter m;
  int fill = m.SolidFill(RGBA{0, 0, 0, 255}, RGBA{0, 0, 0, 255});
  m.start().SetFill0(fill);
  m.start().Rectangle(-20000, 0, -18000, 2000);
  m.end().Rectangle(20000, 0, 22000, 2000);
  MovieBuilder b = CanvasMovie(kW, kH);
  Matrix shrink;  // 1/16: the whole path fits the canvas
  shrink.a = shrink.d = 4096;
  shrink.tx = 2000;
  shrink.ty = 1000;
  b.Tag(TagCode::DefineMorphShape, m.Body(1))
      .Tag(TagCode::PlaceObject2, Place(1, 1, 65535, {}, false, shrink))
      .ShowFrame();
  StageRig rig(kW, kH);
  TimelineReader& t = rig.Start(b.Build());
  rig.Draw();
  // The end square spans x 20000..22000 twips of the morph: pixels 162.5..168.75.
  EXPECT_EQ(rig.canvas.At(165, 53), Argb(255, 0, 0, 0));
  EXPECT_EQ(rig.canvas.At(100, 53), Argb(255, 255, 255, 255));
  std::shared_ptr<CharacterDef> def = t.root_movie().characters().dictionary.Find(1);
  ASSERT_TRUE(def);
  const Rect at = OutlineBoundsAt(*def, 65535);
  EXPECT_NEAR(at.xmin, 20000, 1);
  EXPECT_NEAR(at.xmax, 22000, 1);
  EXPECT_TRUE(rig.hitTester.Contains(*def, 65535, 21000, 1000));
  EXPECT_FALSE(rig.hitTester.Contains(*def, 65535, -19000, 1000));
  EXPECT_TRUE(rig.hitTester.Contains(*def, 0, -19000, 1000));
}

// Hit tests use the outline at the node's ratio: a ring's hole misses.
TEST(MorphShape, HitTestsUseTheOutlineAtTheRatio) {
  MorphWriter m;
  int fill = m.SolidFill(RGBA{0, 0, 0, 255}, RGBA{0, 0, 0, 255});
  for (ShapeWriter* w : {&m.start(), &m.end()}) {
    const Twips shift = w == &m.start() ? 0 : 2000;
    w->MoveTo(shift, 0);
    if (w == &m.start()) w->SetFill0(fill);
    w->LineTo(shift + 3000, 0);
    w->LineTo(shift + 3000, 3000);
    w->LineTo(shift, 3000);
    w->LineTo(shift, 0);
    w->MoveTo(shift + 1000, 1000);
    w->LineTo(shift + 2000, 1000);
    w->LineTo(shift + 2000, 2000);
    w->LineTo(shift + 1000, 2000);
    w->LineTo(shift + 1000, 1000);
  }
  MovieBuilder b = CanvasMovie(kW, kH);
  b.Tag(TagCode::DefineMorphShape, m.Body(1)).ShowFrame();
  StageRig rig(kW, kH);
  TimelineReader& t = rig.Start(b.Build());
  std::shared_ptr<CharacterDef> def = t.root_movie().characters().dictionary.Find(1);
  ASSERT_TRUE(def);
  struct Probe {
    uint16_t ratio;
    Twips x, y;
    bool inside;
  };
  const Probe probes[] = {
      {0, 500, 500, true},       {0, 1500, 1500, false},     // start: ring, hole
      {65535, 2500, 500, true},  {65535, 3500, 1500, false},  // end: ring, hole
      {65535, 1500, 1500, false},                               // end: left of the ring
      {32768, 1500, 1500, true}, {32768, 2500, 1500, false},  // half way: the hole moved
  };
  for (const Probe& p : probes)
    EXPECT_EQ(rig.hitTester.Contains(*def, p.ratio, p.x, p.y), p.inside)
        << "ratio " << p.ratio << " at " << p.x << "," << p.y;
}

// Malformed bodies draw what they can and never read outside their tag.
TEST(MorphShape, MalformedBodiesDrawWhatTheyHave) {
  const Twips corners[5][2] = {{200, 200}, {2000, 200}, {2000, 2000}, {200, 2000}, {200, 200}};
  auto morph = [&](int endEdges) {
    MorphWriter m;
    int fill = m.SolidFill(RGBA{0, 0, 0, 255}, RGBA{0, 0, 0, 255});
    m.start().MoveTo(corners[0][0], corners[0][1]);
    m.start().SetFill0(fill);
    for (int i = 1; i < 5; ++i) m.start().LineTo(corners[i][0], corners[i][1]);
    m.end().MoveTo(corners[0][0], corners[0][1]);
    for (int i = 1; i <= endEdges; ++i) m.end().LineTo(corners[i][0], corners[i][1]);
    return m.Body(1);
  };
  auto render = [](int code, const std::vector<uint8_t>& body) {
    MovieBuilder b = CanvasMovie(kW, kH);
    b.Tag(code, body).Tag(TagCode::PlaceObject2, Place(1, 1, 0)).ShowFrame();
    return RenderMovie(b.Build(), kW, kH);
  };
  const int kMorph = int(TagCode::DefineMorphShape);
  const uint32_t white = Argb(255, 255, 255, 255), black = Argb(255, 0, 0, 0);
  EXPECT_EQ(render(kMorph, morph(4)).At(50, 50), black);
  // An end list that runs out after two edges: the two pairs it has are drawn, as a plain
  // shape with only those two edges draws them.
  ShapeWriter two(32);
  two.MoveTo(corners[0][0], corners[0][1]);
  two.SetFill0(two.SolidFill(RGBA{0, 0, 0, 255}));
  two.LineTo(corners[1][0], corners[1][1]);
  two.LineTo(corners[2][0], corners[2][1]);
  EXPECT_EQ(CountDifferent(render(kMorph, morph(2)), render(int(TagCode::DefineShape3), two.Body(1))), 0);
  EXPECT_EQ(render(kMorph, morph(0)).At(50, 50), white) << "no pairs, nothing drawn";
  EXPECT_EQ(render(kMorph, std::vector<uint8_t>{1, 0}).At(50, 50), white) << "no body at all";

  // The end-records offset pointing past the tag: no end list, nothing drawn.
  std::vector<uint8_t> body = morph(4);
  MovieBuffer buffer = MovieBuffer::FromBytes(body);
  MovieReader r(&buffer, 2);  // after the id: the two bounds, then the offset
  r.ReadRect();
  r.ReadRect();
  std::vector<uint8_t> far = body;
  for (int k = 0; k < 4; ++k) far[size_t(r.position()) + k] = 0x7F;
  EXPECT_EQ(render(kMorph, far).At(50, 50), white);
  // Cut at every length: never a crash, never a read past the tag (the sanitizers watch).
  for (size_t n = 0; n < body.size(); ++n)
    render(kMorph, std::vector<uint8_t>(body.begin(), body.begin() + long(n)));
}

}  // namespace
}  // namespace vesper::testing
