// Frame time of our rasterizer against cairo drawing the same 800 x 600 scenes at each
// quality (bench_scenes.h): translucent curved shapes, thick stroked paths, 1,000 small
// shapes, large overlapping gradients and smoothed bitmap fills. Prints a table of time
// ratios (ours / cairo, CPU time; medians when run with repetitions) at the end.
//
// Our renderer keeps each node's built edges between frames, as the player does while
// nothing moves; the "rebuild" variant parses and builds the shapes again every frame, as
// when every node moves. cairo builds its paths from drawing calls every frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench_scenes.h"

namespace vesper::bench {
namespace {

const char* QualityName(int q) {
  return q == kQualityLow ? "low" : q == kQualityMedium ? "medium" : "high";
}

const std::vector<Shape>& Scene(int which) {
  static std::vector<std::vector<Shape>> scenes = [] {
    std::vector<std::vector<Shape>> all;
    for (int s = 0; s < kSceneCount; s++) all.push_back(MakeScene(s));
    return all;
  }();
  return scenes[which];
}

// Args: scene, rebuild, quality.
void BM_Ours(benchmark::State& state) {
  int scene = int(state.range(0)), quality = int(state.range(2));
  bool rebuild = state.range(1) != 0;
  OurScene s(Scene(scene), quality);
  for (auto _ : state) {
    s.Frame(rebuild);
    benchmark::DoNotOptimize(s.pixels.data());
  }
  state.SetLabel(std::string(SceneName(scene)) + " " + QualityName(quality) +
                 (rebuild ? " rebuild" : ""));
}

// Args: scene, quality.
void BM_Cairo(benchmark::State& state) {
  int scene = int(state.range(0)), quality = int(state.range(1));
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(surf);
  const auto& shapes = Scene(scene);
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    CairoShapes(cr, shapes, quality);
    cairo_surface_flush(surf);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  state.SetLabel(std::string(SceneName(scene)) + " " + QualityName(quality));
}

void Register() {
  for (int s = 0; s < kSceneCount; s++) {
    for (int q : {kQualityLow, kQualityMedium, kQualityHigh}) {
      for (int rb = 0; rb < 2; rb++)
        benchmark::RegisterBenchmark("BM_Ours", BM_Ours)->Args({s, rb, q})->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark("BM_Cairo", BM_Cairo)->Args({s, q})->Unit(benchmark::kMillisecond);
    }
  }
}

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

void PrintRatios(RatioReporter& reporter) {
  std::printf("\n%-14s %-7s %10s %10s %10s %8s %8s\n", "scene", "quality", "ours ms",
              "rebuild ms", "cairo ms", "ours/c", "rebld/c");
  for (int s = 0; s < kSceneCount; s++) {
    for (int q : {kQualityLow, kQualityMedium, kQualityHigh}) {
      std::string a = "/" + std::to_string(s) + "/";
      std::string cairo = "BM_Cairo" + a + std::to_string(q);
      std::string kept = "BM_Ours" + a + "0/" + std::to_string(q);
      std::string rebuilt = "BM_Ours" + a + "1/" + std::to_string(q);
      if (!reporter.times.count(cairo)) continue;
      double tc = reporter.times[cairo];
      double tk = reporter.times.count(kept) ? reporter.times[kept] : 0;
      double tr = reporter.times.count(rebuilt) ? reporter.times[rebuilt] : 0;
      std::printf("%-14s %-7s %10.2f %10.2f %10.2f %8.2f %8.2f\n", SceneName(s), QualityName(q),
                  tk, tr, tc, tk / tc, tr / tc);
    }
  }
}

}  // namespace
}  // namespace vesper::bench

int main(int argc, char** argv) {
  vesper::bench::Register();
  benchmark::Initialize(&argc, argv);
  vesper::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  vesper::bench::PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
