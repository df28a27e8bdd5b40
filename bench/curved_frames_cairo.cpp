// The whole-process comparison: 200 frames of 200 translucent curved shapes, every shape
// moving every frame, at 800 x 600.
//
//   curved_frames_cairo --movie FILE   writes the movie (for vesper --headless)
//   curved_frames_cairo [--quality Q]  draws the same 200 frames with cairo and exits
//
// Both draw the same device geometry: each shape's outline in twips, translated by its
// offset for the frame (a circle of its own radius and speed).
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_scenes.h"
#include "movie/display_tag_writer.h"

namespace vesper::bench {
namespace {

constexpr int kShapes = 200, kFrames = 200;

struct Motion {
  double radius, speed, phase;  // twips, radians per frame, radians
};

std::vector<Motion> Motions() {
  SceneRandom rnd(99);
  std::vector<Motion> out;
  for (int i = 0; i < kShapes; i++)
    out.push_back(Motion{rnd.Uni(40, 120) * 20.0, rnd.Uni(2, 8) / 100.0, rnd.Uni(0, 628) / 100.0});
  return out;
}

// Offset of shape i in frame f (0-based), whole twips.
std::pair<double, double> Offset(const Motion& m, int f) {
  double a = m.phase + m.speed * f;
  return {double(std::lround(m.radius * std::cos(a))), double(std::lround(m.radius * std::sin(a)))};
}

int WriteMovie(const char* path) {
  std::vector<Shape> shapes = CurvedShapes(kShapes, 2026);
  std::vector<Motion> motions = Motions();
  MovieBuilder::Options opt;
  opt.frame = Rect{0, kW * 20, 0, kH * 20};
  opt.frameRate = 30 << 8;
  MovieBuilder b(opt);
  b.SetBackgroundColor(RGBA{255, 255, 255, 255});
  for (int i = 0; i < kShapes; i++) b.Tag(32, ShapeBody(shapes[i], uint16_t(i + 1)));
  for (int f = 0; f < kFrames; f++) {
    for (int i = 0; i < kShapes; i++) {
      PlaceObject2Spec p;
      p.depth = i + 1;
      if (f == 0) p.id = uint16_t(i + 1);
      else p.move = true;
      auto [dx, dy] = Offset(motions[i], f);
      Matrix m;
      m.tx = Twips(dx), m.ty = Twips(dy);
      p.matrix = m;
      b.Tag(TagCode::PlaceObject2, display_tags::PlaceObject2(p));
    }
    b.ShowFrame();
  }
  std::vector<uint8_t> bytes = b.Build();
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return out ? 0 : 1;
}

int DrawFrames(int quality) {
  std::vector<Shape> shapes = CurvedShapes(kShapes, 2026);
  std::vector<Motion> motions = Motions();
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(pixels.data()), CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(surf);
  std::vector<std::pair<double, double>> offsets(kShapes);
  for (int f = 0; f < kFrames; f++) {
    for (int i = 0; i < kShapes; i++) offsets[i] = Offset(motions[i], f);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    CairoShapes(cr, shapes, quality, &offsets);
    cairo_surface_flush(surf);
  }
  uint64_t sum = 0;
  for (uint32_t p : pixels) sum = sum * 31 + p;
  std::printf("%d frames drawn, last frame checksum %016llx\n", kFrames, (unsigned long long)sum);
  cairo_destroy(cr);
  cairo_surface_destroy(surf);
  return 0;
}

}  // namespace
}  // namespace vesper::bench

int main(int argc, char** argv) {
  int quality = vesper::kQualityHigh;
  for (int i = 1; i < argc; i++) {
    if (!std::strcmp(argv[i], "--movie") && i + 1 < argc) return vesper::bench::WriteMovie(argv[i + 1]);
    if (!std::strcmp(argv[i], "--quality") && i + 1 < argc) {
      std::string q = argv[++i];
      quality = q == "low" ? vesper::kQualityLow : q == "medium" ? vesper::kQualityMedium : vesper::kQualityHigh;
      continue;
    }
    std::fprintf(stderr, "usage: %s [--movie FILE | --quality low|medium|high]\n", argv[0]);
    return 2;
  }
  return vesper::bench::DrawFrames(quality);
}
