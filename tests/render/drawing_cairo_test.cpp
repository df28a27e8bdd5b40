// Drawing commands replayed by our renderer against cairo drawing the same paths, with the
// tolerances of the shape comparisons: interior pixels exact (within 2 where gradients
// are involved), edge pixels within a mean error of 6 per channel. Fills are even-odd and
// closed by the replay as cairo closes them; lines are not closed.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "render/drawing_replay.h"
#include "render/rasterizer.h"
#include "scene_figures.h"
#include "support/run_program.h"

namespace vesper::testing {
namespace {

constexpr int kW = 200, kH = 150;
const RGBA kWhite{255, 255, 255, 255};

// Replays one command list at the stage origin.
class DrawingScene : public RenderScene {
 public:
  explicit DrawingScene(const DrawingCommands& d) : drawing_(d) {}
  void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) override {
    ShapeBuildOptions opt;
    opt.device = view.viewMatrix();
    opt.aaFactor = view.aaFactor();
    opt.backend = view.backend();
    geometry_ = ReplayDrawing(drawing_, opt);
    rasterizer.AddGeometry(*geometry_, nullptr);
  }

 private:
  const DrawingCommands& drawing_;
  std::unique_ptr<ShapeGeometry> geometry_;
};

Canvas OurDrawing(const DrawingCommands& d) {
  Canvas c(kW, kH);
  RenderView view;
  DrawingScene scene(d);
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
  view.SetBackground(kWhite, 1);
  view.Update(scene);
  return c;
}

void ExpectClose(const Canvas& ours, const Canvas& ref, int interior, double edgeMean, const char* name) {
  ImageDiff d = CompareImages(ours, ref);
  SCOPED_TRACE(std::string(name) + ": " + d.Describe());
  EXPECT_GT(d.interiorPixels, 0);
  EXPECT_LE(d.interiorMaxError, interior);
  EXPECT_LE(d.edgeMeanError, edgeMean);
  if (d.interiorMaxError > interior || d.edgeMeanError > edgeMean) {
    WritePng(ours, testing_support::TempPath(std::string(name) + "_ours.png"));
    WritePng(ref, testing_support::TempPath(std::string(name) + "_cairo.png"));
  }
}

uint32_t Rgb(RGBA c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Records a figure's contours as drawing commands: a fill (if any) and a line style (if
// any) first, every contour started with a move.
void Record(DrawingCommands& d, const Figure& f) {
  if (f.fill) d.BeginFill(Rgb(*f.fill), f.fill->a * 100 / 255);
  if (f.line) d.LineStyle(f.lineWidth, Rgb(*f.line), 100);
  for (const Contour& c : f.contours) {
    d.MoveTo(c.x0, c.y0);
    for (const Seg& s : c.segs) {
      if (s.curve) d.CurveTo(s.cx, s.cy, s.x, s.y);
      else d.LineTo(s.x, s.y);
    }
  }
  if (f.fill) d.EndFill();
  if (f.line) d.LinesOff();
}

TEST(DrawingCairo, AnOpenTriangleIsFilledClosed) {
  Figure open;
  open.contours = {Start(600, 400).L(3400, 900).L(1400, 2700)};  // never back to the start
  open.fill = RGBA{30, 90, 200, 255};
  DrawingCommands d;
  Record(d, open);
  Canvas ours = OurDrawing(d);
  ExpectClose(ours, CairoRender(kW, kH, kWhite, {open}), 0, 6.0, "open_triangle");
  EXPECT_EQ(ours.At(70, 70), Argb(255, 30, 90, 200)) << "inside the closed triangle";
}

TEST(DrawingCairo, CurvesSelfOverlapsSubpathsAndFillChanges) {
  Figure blob;  // curves, with a thick outline
  blob.contours = {Start(400, 600).Q(1400, -200, 2200, 700).Q(2600, 1800, 1400, 2200).Q(200, 2600, 400, 600)};
  blob.fill = RGBA{200, 60, 30, 255};
  blob.line = RGBA{0, 0, 0, 255};
  blob.lineWidth = 100;
  Figure overlap;  // a self-crossing star and two overlapping squares in one fill: even-odd
  overlap.contours = {Start(2600, 300).L(3300, 2400).L(1800, 1100).L(3600, 1100).L(2100, 2400).L(2600, 300),
                      Start(2400, 2000).L(3400, 2000).L(3400, 2900).L(2400, 2900),
                      Start(2900, 2400).L(3900, 2400).L(3900, 2950).L(2900, 2950)};
  overlap.fill = RGBA{20, 150, 60, 255};
  Figure later;  // a second fill over the first: drawn above it
  later.contours = {Start(1000, 1500).L(2000, 1500).L(2000, 2900).L(1000, 2900)};
  later.fill = RGBA{240, 200, 0, 255};
  DrawingCommands d;
  for (const Figure* f : {&blob, &overlap, &later}) Record(d, *f);
  Canvas ours = OurDrawing(d);
  ExpectClose(ours, CairoRender(kW, kH, kWhite, {blob, overlap, later}), 0, 6.0, "curves_overlaps");
  EXPECT_EQ(ours.At(75, 125), Argb(255, 240, 200, 0)) << "the later fill on top";
}

TEST(DrawingCairo, ThickAndHairLines) {
  Figure zigzag;
  zigzag.contours = {Start(300, 400).L(1200, 2600).L(1700, 500).L(2300, 2400).L(3700, 900)};
  zigzag.line = RGBA{10, 10, 120, 255};
  zigzag.lineWidth = 240;
  Figure hair;
  hair.contours = {Start(200, 2900).L(3800, 2000)};
  hair.line = RGBA{200, 0, 0, 255};
  hair.lineWidth = 0;
  DrawingCommands d;
  Record(d, zigzag);
  Record(d, hair);
  ExpectClose(OurDrawing(d), CairoRender(kW, kH, kWhite, {zigzag, hair}), 0, 6.0, "lines");
}

// Cairo's reference for a gradient fill of `path` (twips), the gradient square mapped by
// `m` (16.16 and twips) into the stage.
Canvas CairoGradient(const Figure& path, const DrawGradient& g) {
  Canvas c(kW, kH);
  const Matrix view = ComputeViewMatrix(FrameFor(c), IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
  const int aa = AAFactorFor(kQualityHigh);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(c.pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 1.0 / aa, 1.0 / aa);
  CairoPath(cr, path, view);
  cairo_pattern_t* p = g.type == 0x12 ? cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384)
                                      : cairo_pattern_create_linear(-16384, 0, 16384, 0);
  for (int i = 0; i < g.count; ++i)
    cairo_pattern_add_color_stop_rgba(p, g.ratios[i] / 255.0, g.colors[i].r / 255.0, g.colors[i].g / 255.0,
                                      g.colors[i].b / 255.0, g.colors[i].a / 255.0);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
  // Gradient square -> twips -> sub-pixels; cairo wants the inverse.
  auto toCairo = [](const Matrix& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx, m.ty);
    return cm;
  };
  cairo_matrix_t gm = toCairo(g.matrix), vm = toCairo(view), both;
  cairo_matrix_multiply(&both, &gm, &vm);
  cairo_matrix_invert(&both);
  cairo_pattern_set_matrix(p, &both);
  cairo_set_source(cr, p);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return c;
}

// Gradients in both matrix forms: the matrix comes from the script natives' rules, and
// cairo is given the matrix those rules mean (for the box: rotate, then scale).
TEST(DrawingCairo, LinearAndRadialGradientsInBothMatrixForms) {
  auto box = [](double x, double y, double w, double h, double r) {
    Matrix m;  // rotation first, then scale: a = sx cos, b = sy sin, c = -sx sin, d = sy cos
    const double sx = w / 1638.4, sy = h / 1638.4;
    m.a = Fixed16(std::lround(sx * std::cos(r) * 65536));
    m.b = Fixed16(std::lround(sy * std::sin(r) * 65536));
    m.c = Fixed16(std::lround(-sx * std::sin(r) * 65536));
    m.d = Fixed16(std::lround(sy * std::cos(r) * 65536));
    m.tx = Twips((x + w / 2) * 20);
    m.ty = Twips((y + h / 2) * 20);
    return m;
  };
  Matrix plain;  // the a b d e g h form: scale 0.1 and 0.08, a little shear, centre (90, 70) px
  plain.a = 6554, plain.b = 1000, plain.c = -800, plain.d = 5243, plain.tx = 1800, plain.ty = 1400;
  struct Case {
    const char* name;
    uint8_t type;
    Matrix m;
  };
  const Case cases[] = {
      {"linear_abdegh", 0x10, plain},
      {"radial_abdegh", 0x12, plain},
      {"linear_box_rotated", 0x10, box(20, 10, 150, 120, std::numbers::pi / 6)},
      // Large enough that cairo's fixed-point pattern coordinates hold the whole canvas.
      {"radial_box_rotated", 0x12, box(-40, -20, 280, 190, -0.7)},
  };
  Figure path;
  path.contours = {Start(200, 200).L(3800, 300).Q(3900, 1600, 3700, 2800).L(300, 2700).L(200, 200)};
  for (const Case& c : cases) {
    DrawGradient g;
    g.type = c.type;
    g.count = 3;
    g.ratios = {0, 100, 255};
    g.colors[0] = RGBA{255, 0, 0, 255};
    g.colors[1] = RGBA{0, 180, 60, 255};
    g.colors[2] = RGBA{20, 40, 240, 255};
    g.matrix = c.m;
    DrawingCommands d;
    d.BeginGradientFill(g);
    const Contour& k = path.contours[0];
    d.MoveTo(k.x0, k.y0);
    for (const Seg& s : k.segs) s.curve ? d.CurveTo(s.cx, s.cy, s.x, s.y) : d.LineTo(s.x, s.y);
    d.EndFill();
    Canvas ours = OurDrawing(d);
    Canvas ref = CairoGradient(path, g);
    // Our ramp has 256 steps where cairo's is continuous: colours within a few units.
    ImageDiff diff = CompareImages(ours, ref);
    SCOPED_TRACE(std::string(c.name) + ": " + diff.Describe());
    EXPECT_LE(diff.interiorMaxError, 2);
    EXPECT_LE(diff.edgeMeanError, 3.0);
    if (diff.edgeMeanError > 3.0) {
      WritePng(ours, testing_support::TempPath(std::string(c.name) + "_ours.png"));
      WritePng(ref, testing_support::TempPath(std::string(c.name) + "_cairo.png"));
    }
  }
}

// A move ends the stroke, starts a subpath and closes the fill; a line style change ends
// the stroke; clear empties the list and its bounds.
TEST(DrawingCommandList, RecordsClosesBoundsAndClears) {
  DrawingCommands d;
  d.LineStyle(40, 0, 100);
  d.LineTo(100, 0);  // from the origin, which the bounds hold
  d.BeginFill(0xFF0000, 150);
  d.MoveTo(200, 300);
  d.CurveTo(400, -100, 600, 300);
  ASSERT_GE(d.commands().size(), 7u);
  EXPECT_EQ(d.commands()[2].op, DrawOp::CloseFill) << "a fill begins after a close";
  EXPECT_EQ(d.commands()[3].v[2], 100) << "alpha clamped to 100";
  EXPECT_EQ(d.bounds(), (Rect{-20, 620, -120, 320})) << "points widened by half the line";
  const uint32_t before = d.version();
  d.Clear();
  EXPECT_TRUE(d.empty());
  EXPECT_TRUE(d.bounds().IsEmpty());
  EXPECT_NE(d.version(), before);
  // A list that cannot grow drops further commands; what it holds stays drawable.
  d.BeginFill(0x00FF00, 100);
  while (d.commands().size() < DrawingCommands::kMaxCommands) d.LineTo(Twips(d.commands().size() % 4000), 100);
  const uint32_t full = d.version();
  d.LineTo(5000, 5000);
  d.MoveTo(-5000, -5000);
  EXPECT_EQ(d.commands().size(), DrawingCommands::kMaxCommands);
  EXPECT_EQ(d.version(), full);
  EXPECT_EQ(d.bounds().xmax, 3999) << "dropped points leave the bounds alone";
}

}  // namespace
}  // namespace vesper::testing
