// Frames per second of our rasterizer at HIGH quality against cairo with its default
// anti-aliasing, drawing the same 800 x 600 scenes: many curved shapes with
// transparency, and thick stroked paths. Prints the ratio at the end.
//
// Our renderer keeps each node's built edges between frames, as the player does while
// nothing moves; the "_rebuild" variant parses the shapes again every frame, as when
// every node moves. cairo builds its paths from drawing calls every frame.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movie/movie_builder.h"
#include "movie/movie_reader.h"
#include "render/layer_scene.h"
#include "render/render_view.h"
#include "render/shape_writer.h"

namespace vesper {
namespace {

constexpr int kW = 800, kH = 600;

struct Seg {
  bool curve;
  Twips cx, cy, x, y;
};
struct Shape {
  Twips x0, y0;
  std::vector<Seg> segs;
  bool filled;
  RGBA color;
  uint16_t lineWidth;  // twips, for strokes
};

// Curved blobs with transparency, or thick zigzag strokes.
std::vector<Shape> MakeScene(bool strokes, int count, uint32_t seed) {
  std::mt19937 rng(seed);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Shape> out;
  for (int i = 0; i < count; i++) {
    Shape s;
    s.filled = !strokes;
    s.color = RGBA{uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), uint8_t(uni(0, 255)),
                   uint8_t(strokes ? 255 : uni(60, 220))};
    Twips cx = uni(0, kW * 20), cy = uni(0, kH * 20);
    if (!strokes) {
      int n = uni(5, 9);
      Twips r0 = uni(600, 2400);
      const double pi = 3.14159265358979323846;
      auto pt = [&](double a, double r, Twips& x, Twips& y) {
        x = cx + Twips(std::lround(r * std::cos(a)));
        y = cy + Twips(std::lround(r * std::sin(a)));
      };
      double radii[16];
      for (int k = 0; k < n; k++) radii[k] = r0 * (0.6 + 0.4 * uni(0, 100) / 100.0);
      pt(0, radii[0], s.x0, s.y0);
      for (int k = 1; k <= n; k++) {
        Seg g{true, 0, 0, 0, 0};
        pt((k - 0.5) * 2 * pi / n, r0 * 1.3, g.cx, g.cy);
        pt(k * 2 * pi / n, radii[k % n], g.x, g.y);
        s.segs.push_back(g);
      }
      s.lineWidth = 0;
    } else {
      s.x0 = cx, s.y0 = cy;
      int n = uni(3, 6);
      for (int k = 0; k < n; k++) {
        Twips x = std::clamp(cx + uni(-3000, 3000), 0, kW * 20);
        Twips y = std::clamp(cy + uni(-3000, 3000), 0, kH * 20);
        if (k % 2) s.segs.push_back(Seg{true, (cx + x) / 2 + uni(-1500, 1500), (cy + y) / 2 + uni(-1500, 1500), x, y});
        else s.segs.push_back(Seg{false, 0, 0, x, y});
        cx = x, cy = y;
      }
      s.lineWidth = uint16_t(uni(80, 240));
    }
    out.push_back(std::move(s));
  }
  return out;
}

struct OurScene {
  std::unique_ptr<MovieBuffer> buffer;
  std::vector<uint32_t> pixels;
  BitmapTarget target;
  RenderView view;
  LayerScene scene;

  explicit OurScene(const std::vector<Shape>& shapes) : pixels(size_t(kW) * kH) {
    MovieBuilder b;
    for (size_t i = 0; i < shapes.size(); i++) {
      const Shape& s = shapes[i];
      ShapeWriter w(32);
      int fill = s.filled ? w.SolidFill(s.color) : 0;
      int line = s.filled ? 0 : w.LineStyle(s.lineWidth, s.color);
      w.MoveTo(s.x0, s.y0);
      if (fill) w.SetFill0(fill);
      if (line) w.SetLine(line);
      for (const Seg& g : s.segs) {
        if (g.curve) w.CurveTo(g.cx, g.cy, g.x, g.y);
        else w.LineTo(g.x, g.y);
      }
      b.Tag(32, w.Body(uint16_t(i + 1)));
    }
    buffer = std::make_unique<MovieBuffer>(MovieBuffer::FromBytes(b.Build()));
    MovieReader r(buffer.get(), 8);
    r.ReadRect();
    r.ReadU16();
    r.ReadU16();
    int depth = 1;
    for (;;) {
      MoviePos start = r.position();
      int code = r.ReadTagHeader(buffer->present);
      if (code <= 0) break;
      if (code == 32) scene.Add(ShapeSource{buffer.get(), start, 6}, Matrix{}, depth++);
      r.SkipToTagEnd();
    }
    target.base = reinterpret_cast<uint8_t*>(pixels.data());
    target.stride = kW * 4;
    target.width = kW;
    target.height = kH;
    view.BindBitmap(&target);
    view.SetView(Rect{0, kW * 20, 0, kH * 20}, IntRect{0, 0, kW, kH}, kQualityHigh, kShowAll);
    view.SetBackground(RGBA{255, 255, 255, 255}, 1);
  }
  void Frame(bool rebuild) {
    if (rebuild)
      for (auto& l : scene.layers()) l->geometry.reset();
    view.InvalidateAll();
    view.Update(scene);
  }
};

void CairoFrame(cairo_t* cr, const std::vector<Shape>& shapes) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_save(cr);
  cairo_scale(cr, 1.0 / 20, 1.0 / 20);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Shape& s : shapes) {
    cairo_new_path(cr);
    double px = s.x0, py = s.y0;
    cairo_move_to(cr, px, py);
    for (const Seg& g : s.segs) {
      if (g.curve)
        cairo_curve_to(cr, px + 2.0 / 3 * (g.cx - px), py + 2.0 / 3 * (g.cy - py),
                       g.x + 2.0 / 3 * (g.cx - g.x), g.y + 2.0 / 3 * (g.cy - g.y), g.x, g.y);
      else
        cairo_line_to(cr, g.x, g.y);
      px = g.x, py = g.y;
    }
    cairo_set_source_rgba(cr, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0,
                          s.color.a / 255.0);
    if (s.filled) {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
    } else {
      cairo_set_line_width(cr, std::max<double>(s.lineWidth, 20));
      cairo_stroke(cr);
    }
  }
  cairo_restore(cr);
}

const std::vector<Shape>& Scene(int which) {
  static const std::vector<Shape> blobs = MakeScene(false, 300, 1234);
  static const std::vector<Shape> strokes = MakeScene(true, 150, 5678);
  return which == 0 ? blobs : strokes;
}
const char* SceneName(int which) { return which == 0 ? "curved_alpha" : "thick_strokes"; }

void BM_Ours(benchmark::State& state) {
  OurScene s(Scene(int(state.range(0))));
  bool rebuild = state.range(1) != 0;
  for (auto _ : state) {
    s.Frame(rebuild);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(std::string(SceneName(int(state.range(0)))) + (rebuild ? " rebuild" : ""));
}
BENCHMARK(BM_Ours)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

void BM_Cairo(benchmark::State& state) {
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(surf);
  const auto& shapes = Scene(int(state.range(0)));
  for (auto _ : state) {
    CairoFrame(cr, shapes);
    cairo_surface_flush(surf);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(SceneName(int(state.range(0))));
}
BENCHMARK(BM_Cairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Remembers each run's CPU time per frame so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // CPU time: the machine is shared, so wall time measures the neighbours too. With
    // repetitions the median is kept.
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.str()] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace vesper

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  vesper::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[] = {"curved_alpha", "thick_strokes"};
  for (int s = 0; s < 2; s++) {
    std::string cairo = "BM_Cairo/" + std::to_string(s);
    for (int rb = 0; rb < 2; rb++) {
      std::string ours = "BM_Ours/" + std::to_string(s) + "/" + std::to_string(rb);
      if (!reporter.times.count(ours) || !reporter.times.count(cairo)) continue;
      double to = reporter.times[ours], tc = reporter.times[cairo];
      std::printf("%-14s%-9s ours %7.1f fps, cairo %7.1f fps, ours/cairo speed ratio %.2f\n",
                  names[s], rb ? " rebuild" : "", 1000.0 / to, 1000.0 / tc, tc / to);
    }
  }
  benchmark::Shutdown();
  return 0;
}
