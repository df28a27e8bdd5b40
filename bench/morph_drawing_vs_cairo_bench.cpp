// Morph shapes and scripted drawing against cairo, in one run, on an 800 x 600 canvas at
// high quality:
//  - a 200-edge morph (100 straight, 100 curved; one fill and a 2-pixel line) built and
//    drawn at 100 ratios, against cairo interpolating the same points and filling and
//    stroking the path at each ratio;
//  - a 10,000-command drawing (100 filled and stroked subpaths of lines and curves)
//    replayed and drawn, against cairo filling and stroking the same outlines.
// Also the building alone (no rasterizing) of both. Prints ours / cairo CPU-time ratios.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/matrix_math.h"
#include "movie/drawing_commands.h"
#include "movie/movie_buffer.h"
#include "movie/movie_reader.h"
#include "render/drawing_replay.h"
#include "render/morph_builder.h"
#include "render/morph_writer.h"
#include "render/rasterizer.h"
#include "render/render_view.h"

namespace vesper::bench {
namespace {

// The canvas in pixels; the view and cairo both map 20 twips to a pixel, so the stage is 16000 x
// 12000 twips.
constexpr int kW = 800, kH = 600;
// Ours maps step i to ratio i * 65535 / 99 and cairo maps it to t = i / 99, so both sample the
// same positions. For example, i = 50 gives ratio 33098 and t of about 0.505.
constexpr int kRatios = 100;
constexpr double kPi = 3.14159265358979323846;

// One outline point of the morph: the anchor and (for curves) the control, in twips.
struct Pt {
  // When false, cx and cy are still filled in but only x and y are drawn.
  bool curve;
  double cx, cy, x, y;
};

// A wavy closed ring of 200 edges around (cx, cy); `phase` and `r` change its form.
std::vector<Pt> Ring(double cx, double cy, double r, double phase) {
  std::vector<Pt> pts;
  for (int i = 0; i < 200; ++i) {
    // Edge i runs from angle a0 to a1, and its anchor sits at a1. The last edge (i = 199) ends at
    // 2 pi, which is the point the ring is started from.
    double a0 = 2 * kPi * i / 200, a1 = 2 * kPi * (i + 1) / 200;
    // A seven-lobed wobble of plus or minus 15% of r on the anchor radius, shifted by phase.
    double rr = r * (1 + 0.15 * std::sin(7 * a1 + phase));
    // The control point sits at the middle angle and 2% further out, so curved edges bulge
    // outward.
    double am = (a0 + a1) / 2, rm = r * (1 + 0.15 * std::sin(7 * am + phase)) * 1.02;
    // Odd edges are curves and even edges are lines, which gives 100 of each.
    pts.push_back(Pt{i % 2 == 1, cx + rm * std::cos(am), cy + rm * std::sin(am), cx + rr * std::cos(a1),
                     cy + rr * std::sin(a1)});
  }
  return pts;
}

void DrawRing(ShapeWriter& w, const std::vector<Pt>& pts, int fill, int line) {
  // Moving to the last anchor first makes the final edge close the ring exactly.
  const Pt& last = pts.back();
  w.MoveTo(Twips(last.x), Twips(last.y));
  // A style index of 0 skips setting that style.
  if (fill) w.SetFill0(fill);
  if (line) w.SetLine(line);
  for (const Pt& p : pts) {
    if (p.curve) w.CurveTo(Twips(p.cx), Twips(p.cy), Twips(p.x), Twips(p.y));
    else w.LineTo(Twips(p.x), Twips(p.y));
  }
}

const std::vector<Pt>& StartRing() {
  // These are built once on first use and shared by our morph and cairo's interpolation, so both
  // draw identical points.
  static std::vector<Pt> r = Ring(5000, 6000, 4000, 0);
  return r;
}
const std::vector<Pt>& EndRing() {
  static std::vector<Pt> r = Ring(11000, 6000, 5000, 2.5);
  return r;
}

struct MorphData {
  std::unique_ptr<MovieBuffer> buffer;
  MorphSource source;
  MorphData() {
    MorphWriter m;
    // Each style takes a start and an end value. Cairo interpolates the same fill colours
    // (200,40,40,200 to 40,60,220,255) and the same 40-twip (2-pixel) line from black to green 80.
    int fill = m.SolidFill(RGBA{200, 40, 40, 200}, RGBA{40, 60, 220, 255});
    int line = m.LineStyle(40, 40, RGBA{0, 0, 0, 255}, RGBA{0, 80, 0, 255});
    DrawRing(m.start(), StartRing(), fill, line);
    DrawRing(m.end(), EndRing(), fill, line);
    // The two rings are serialized into one morph body. The MovieBuffer lives on the heap, so
    // source.buffer keeps pointing at it wherever MorphData sits.
    std::vector<uint8_t> body = m.Body(1);
    buffer = std::make_unique<MovieBuffer>(MovieBuffer::FromBytes(body));
    MovieReader r(buffer.get(), 2);
    source.buffer = buffer.get();
    // The start and end bounds are read in that order, and the position after them is where
    // BuildMorph begins parsing edges.
    source.startBounds = r.ReadRect();
    source.endBounds = r.ReadRect();
    source.body = r.position();
    source.end = MoviePos(body.size());
  }
};

const MorphData& Morph() {
  static MorphData d;
  return d;
}

// 100 subpaths of 98 segments each (half lines, half curves), each with its own fill and
// a line style: 10,000 commands with the moves, fills and ends.
struct DrawingData {
  DrawingCommands commands;
  struct Sub {
    uint32_t rgb;
    std::vector<Pt> pts;
    double x0, y0;
  };
  std::vector<Sub> subs;
  DrawingData() {
    for (int s = 0; s < 100; ++s) {
      Sub sub;
      // The colour is the step times (s + 1), kept to 24 bits. For example, s = 9 gives 0xA141E0.
      sub.rgb = uint32_t(0x102030 * (s + 1)) & 0xFFFFFF;
      // A 10 x 10 grid of rings, 1500 twips apart across and 1100 down, each with radius 650.
      double cx = 800 + (s % 10) * 1500, cy = 700 + (s / 10) * 1100, r = 650;
      // The subpath starts at angle 0. Step i = 98 lands back at angle 2 pi with full radius (98 %
      // 3 != 0), so it closes on this point.
      sub.x0 = cx + r, sub.y0 = cy;
      for (int i = 1; i <= 98; ++i) {
        double a = 2 * kPi * i / 98, am = 2 * kPi * (i - 0.5) / 98;
        // Every third anchor is pulled in to 70% of the radius. Even steps are curves whose
        // controls sit 5% outside the radius.
        double rr = r * (i % 3 ? 1.0 : 0.7);
        sub.pts.push_back(Pt{i % 2 == 0, cx + r * 1.05 * std::cos(am), cy + r * 1.05 * std::sin(am),
                             cx + rr * std::cos(a), cy + rr * std::sin(a)});
      }
      commands.BeginFill(sub.rgb, 100);
      commands.LineStyle(20, 0, 100);
      commands.MoveTo(Twips(sub.x0), Twips(sub.y0));
      for (const Pt& p : sub.pts) {
        if (p.curve) commands.CurveTo(Twips(p.cx), Twips(p.cy), Twips(p.x), Twips(p.y));
        else commands.LineTo(Twips(p.x), Twips(p.y));
      }
      commands.EndFill();
      // The points are kept so BM_CairoDrawing can trace the same outlines.
      subs.push_back(std::move(sub));
    }
  }
};

const DrawingData& Drawing() {
  static DrawingData d;
  return d;
}

// Our renderer drawing one prebuilt-on-demand geometry per frame.
class GeometryScene : public RenderScene {
 public:
  // Called once per frame, with options taken from the view at that moment.
  std::function<std::unique_ptr<ShapeGeometry>(const ShapeBuildOptions&)> build;
  void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) override {
    ShapeBuildOptions opt;
    opt.device = view.viewMatrix();
    opt.aaFactor = view.aaFactor();
    opt.backend = view.backend();
    // The rasterizer is handed a reference, so the geometry is held in the member past this call.
    // The next frame's build replaces and frees it.
    geometry = build(opt);
    rasterizer.AddGeometry(*geometry, nullptr);
  }
  std::unique_ptr<ShapeGeometry> geometry;
};

struct Canvas {
  // One 32-bit pixel each, so a row is kW * 4 bytes, matching the stride.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH);
  BitmapTarget target;
  RenderView view;
  Canvas() {
    target.base = reinterpret_cast<uint8_t*>(pixels.data());
    target.stride = kW * 4;
    target.width = kW;
    target.height = kH;
    view.BindBitmap(&target);
    // Maps the 16000 x 12000-twip stage onto the whole pixel canvas at high quality.
    view.SetView(Rect{0, kW * 20, 0, kH * 20}, IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
    view.SetBackground(RGBA{255, 255, 255, 255}, 1);
  }
  void Draw(GeometryScene& scene) {
    // Invalidating everything first makes each Update a full-frame redraw.
    view.InvalidateAll();
    view.Update(scene);
  }
};

// Our morph: built and drawn at each of 100 ratios.
void BM_OursMorph(benchmark::State& state) {
  Canvas c;
  GeometryScene scene;
  uint16_t ratio = 0;
  // The lambda captures ratio by reference, so each build sees the value set for the current step.
  scene.build = [&](const ShapeBuildOptions& o) { return BuildMorph(Morph().source, ratio, o); };
  for (auto _ : state) {
    for (int i = 0; i < kRatios; ++i) {
      ratio = uint16_t(i * 65535 / (kRatios - 1));
      c.Draw(scene);
    }
    benchmark::DoNotOptimize(c.pixels.data());
  }
}

void BM_OursMorphBuildOnly(benchmark::State& state) {
  Canvas c;
  // Only device and aaFactor are set here, while GeometryScene also passes the view's backend.
  ShapeBuildOptions o;
  o.device = c.view.viewMatrix();
  o.aaFactor = c.view.aaFactor();
  for (auto _ : state) {
    for (int i = 0; i < kRatios; ++i) {
      auto g = BuildMorph(Morph().source, uint16_t(i * 65535 / (kRatios - 1)), o);
      benchmark::DoNotOptimize(g->edges.data());
    }
  }
}

cairo_t* NewCairo(std::vector<uint32_t>& pixels, cairo_surface_t*& surface) {
  // The surface draws straight into the caller's pixels, which must outlive both the surface and
  // cr. The callers destroy those two after their timing loops.
  surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(surface);
  // Cairo user units become twips, so the same coordinates serve both renderers.
  cairo_scale(cr, 1.0 / 20, 1.0 / 20);  // twips
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  return cr;
}

void CairoQuad(cairo_t* cr, double px, double py, const Pt& p) {
  if (!p.curve) {
    cairo_line_to(cr, p.x, p.y);
    return;
  }
  // Raises the quadratic (previous point, control, anchor) to a cubic: the cubic controls lie 2/3
  // of the way from each end toward the quadratic control. For example, (0,0), (30,30), (60,0)
  // gives (20,20) and (40,20).
  cairo_curve_to(cr, px + 2.0 / 3 * (p.cx - px), py + 2.0 / 3 * (p.cy - py), p.x + 2.0 / 3 * (p.cx - p.x),
                 p.y + 2.0 / 3 * (p.cy - p.y), p.x, p.y);
}

// cairo: the same points interpolated at each ratio, filled and stroked.
void BM_CairoMorph(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surface;
  cairo_t* cr = NewCairo(pixels, surface);
  const auto &s = StartRing(), &e = EndRing();
  std::vector<Pt> at(s.size());
  for (auto _ : state) {
    for (int i = 0; i < kRatios; ++i) {
      double t = double(i) / (kRatios - 1);
      for (size_t k = 0; k < s.size(); ++k) {
        // A point is a curve if it is one in either ring; both rings use the same odd/even
        // pattern. At t = 0.5 every coordinate is the midpoint of its start and end values.
        at[k] = Pt{s[k].curve || e[k].curve, s[k].cx + (e[k].cx - s[k].cx) * t, s[k].cy + (e[k].cy - s[k].cy) * t,
                   s[k].x + (e[k].x - s[k].x) * t, s[k].y + (e[k].y - s[k].y) * t};
      }
      cairo_save(cr);
      // The identity matrix and paint clear the whole surface to white, like our view's
      // background. Restore then brings back the twip scale for the path.
      cairo_identity_matrix(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_new_path(cr);
      // Starts at the last interpolated anchor, as DrawRing does, so the final edge closes the
      // ring.
      cairo_move_to(cr, at.back().x, at.back().y);
      double px = at.back().x, py = at.back().y;
      for (const Pt& p : at) {
        CairoQuad(cr, px, py, p);
        px = p.x, py = p.y;
      }
      cairo_set_source_rgba(cr, (200 - 160 * t) / 255, (40 + 20 * t) / 255, (40 + 180 * t) / 255,
                            (200 + 55 * t) / 255);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      // Fill_preserve keeps the path so the same outline can then be stroked.
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 40);
      cairo_set_source_rgb(cr, 0, 80 * t / 255, 0);
      cairo_stroke(cr);
      // Flushing after each ratio finishes the surface's pixel writes before the next frame.
      cairo_surface_flush(surface);
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

void BM_OursDrawing(benchmark::State& state) {
  Canvas c;
  GeometryScene scene;
  scene.build = [](const ShapeBuildOptions& o) { return ReplayDrawing(Drawing().commands, o); };
  for (auto _ : state) {
    c.Draw(scene);
    benchmark::DoNotOptimize(c.pixels.data());
  }
  // Reports the number of commands actually recorded.
  state.counters["commands"] = double(Drawing().commands.commands().size());
}

void BM_OursDrawingReplayOnly(benchmark::State& state) {
  Canvas c;
  ShapeBuildOptions o;
  o.device = c.view.viewMatrix();
  o.aaFactor = c.view.aaFactor();
  for (auto _ : state) {
    // Builds the edges only; nothing is rasterized.
    auto g = ReplayDrawing(Drawing().commands, o);
    benchmark::DoNotOptimize(g->edges.data());
  }
}

void BM_CairoDrawing(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surface;
  cairo_t* cr = NewCairo(pixels, surface);
  for (auto _ : state) {
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_restore(cr);
    for (const auto& sub : Drawing().subs) {
      // Each subpath gets its own path, because its fill colour differs.
      cairo_new_path(cr);
      cairo_move_to(cr, sub.x0, sub.y0);
      double px = sub.x0, py = sub.y0;
      for (const Pt& p : sub.pts) {
        CairoQuad(cr, px, py, p);
        px = p.x, py = p.y;
      }
      // Unpacks the 24-bit colour into cairo's 0..1 channels.
      cairo_set_source_rgb(cr, (sub.rgb >> 16) / 255.0, ((sub.rgb >> 8) & 255) / 255.0, (sub.rgb & 255) / 255.0);
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 20);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_stroke(cr);
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time: the machine is shared. With repetitions the median is kept.
    for (const Run& r : runs) {
      // Aggregates other than the median are dropped. Entries are keyed by function name, so a
      // later run under the same name overwrites an earlier one.
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace vesper::bench

int main(int argc, char** argv) {
  using namespace vesper::bench;
  using Fn = void (*)(benchmark::State&);
  const std::pair<const char*, Fn> runs[] = {
      {"BM_OursMorph", BM_OursMorph},       {"BM_OursMorphBuildOnly", BM_OursMorphBuildOnly},
      {"BM_CairoMorph", BM_CairoMorph},     {"BM_OursDrawing", BM_OursDrawing},
      {"BM_OursDrawingReplayOnly", BM_OursDrawingReplayOnly}, {"BM_CairoDrawing", BM_CairoDrawing}};
  // The benchmarks are registered under the names that ratio() later looks up in the reporter.
  for (const auto& [name, fn] : runs) benchmark::RegisterBenchmark(name, fn)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  vesper::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.times;
  auto ratio = [&](const char* ours, const char* cairo) {
    // A pair is skipped if either side did not run, for instance when filtered out.
    if (!t.count(ours) || !t.count(cairo)) return;
    // A ratio above 1 means ours took more CPU time. For example, 12 ms against 8 ms prints 1.50.
    std::printf("%-34s %10.3f ms  vs %-20s %10.3f ms  ratio %.2f\n", ours, t[ours], cairo, t[cairo],
                t[ours] / t[cairo]);
  };
  std::printf("\n");
  ratio("BM_OursMorph", "BM_CairoMorph");
  ratio("BM_OursDrawing", "BM_CairoDrawing");
  benchmark::Shutdown();
  return 0;
}
