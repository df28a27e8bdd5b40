// The scenes the rasterizer benchmarks draw, each both with our renderer and with cairo
// from the same device geometry: shapes in twips (20 per pixel) drawn 1:1 into an
// 800 x 600 bitmap. Shared by raster_vs_cairo_bench and the whole-process comparison
// (curved_frames_cairo).
#pragma once

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "movie/movie_builder.h"
#include "movie/movie_reader.h"
#include "render/bitmap_image.h"
#include "render/layer_scene.h"
#include "render/render_view.h"
#include "render/shape_writer.h"

namespace vesper::bench {

constexpr int kW = 800, kH = 600;
constexpr uint16_t kImageId = 1000;  // the one bitmap of the bitmap scene
constexpr int kImageSize = 128;      // pixels, square

enum class Paint : uint8_t { Solid, Stroke, Linear, Radial, Bitmap };

struct Seg {
  bool curve;
  Twips cx, cy, x, y;
};
struct Shape {
  Twips x0 = 0, y0 = 0;
  std::vector<Seg> segs;
  Paint paint = Paint::Solid;
  RGBA color;             // Solid and Stroke
  uint16_t lineWidth = 0;  // twips, Stroke
  Matrix fill;            // gradient square or image pixels to shape twips
  std::vector<ShapeWriter::GradientPoint> points;
};

enum SceneId { kCurvedAlpha, kThickStrokes, kSmallShapes, kGradients, kBitmaps, kSceneCount };
inline const char* SceneName(int s) {
  static const char* names[] = {"curved_alpha", "thick_strokes", "small_shapes", "gradients",
                                "bitmaps"};
  return names[s];
}

class SceneRandom {
 public:
  explicit SceneRandom(uint32_t seed) : rng_(seed) {}
  int Uni(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  RGBA Color(int alphaLo, int alphaHi) {
    int r = Uni(0, 255), g = Uni(0, 255), b = Uni(0, 255);
    return RGBA{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(Uni(alphaLo, alphaHi))};
  }

 private:
  std::mt19937 rng_;
};

// A closed blob of 5..9 quadratic curves around (cx, cy), its radius r0 drawn from
// [rLo, rHi] twips; points lie within r0 of the centre.
inline void Blob(SceneRandom& rnd, Shape& s, Twips cx, Twips cy, int rLo, int rHi) {
  const double pi = 3.14159265358979323846;
  int n = rnd.Uni(5, 9);
  Twips r0 = rnd.Uni(rLo, rHi);
  auto pt = [&](double a, double r, Twips& x, Twips& y) {
    x = cx + Twips(std::lround(r * std::cos(a)));
    y = cy + Twips(std::lround(r * std::sin(a)));
  };
  double radii[9];
  for (int k = 0; k < n; k++) radii[k] = r0 * (0.6 + 0.4 * rnd.Uni(0, 100) / 100.0);
  pt(0, radii[0], s.x0, s.y0);
  for (int k = 1; k <= n; k++) {
    Seg g{true, 0, 0, 0, 0};
    pt((k - 0.5) * 2 * pi / n, r0 * 1.3, g.cx, g.cy);
    pt(k * 2 * pi / n, radii[k % n], g.x, g.y);
    s.segs.push_back(g);
  }
}

// A closed quadrilateral: a w x h rectangle turned by `degrees` about its centre.
inline void TurnedRect(Shape& s, double cx, double cy, double w, double h, double degrees) {
  double r = degrees * 3.14159265358979323846 / 180, c = std::cos(r), sn = std::sin(r);
  const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
  auto at = [&](int k, Twips& x, Twips& y) {
    x = Twips(std::lround(cx + corners[k][0] * c - corners[k][1] * sn));
    y = Twips(std::lround(cy + corners[k][0] * sn + corners[k][1] * c));
  };
  at(0, s.x0, s.y0);
  for (int k = 1; k <= 4; k++) {
    Seg g{false, 0, 0, 0, 0};
    at(k % 4, g.x, g.y);
    s.segs.push_back(g);
  }
}

// scale and rotation (degrees) then translation, as a fill matrix.
inline Matrix Turn(double scale, double degrees, double tx, double ty) {
  double r = degrees * 3.14159265358979323846 / 180;
  Matrix m;
  m.a = Fixed16(std::lround(std::cos(r) * scale * 65536));
  m.b = Fixed16(std::lround(std::sin(r) * scale * 65536));
  m.c = Fixed16(std::lround(-std::sin(r) * scale * 65536));
  m.d = Fixed16(std::lround(std::cos(r) * scale * 65536));
  m.tx = Twips(std::lround(tx)), m.ty = Twips(std::lround(ty));
  return m;
}

// count translucent curved blobs of radius 30..120 pixels.
inline std::vector<Shape> CurvedShapes(int count, uint32_t seed) {
  SceneRandom rnd(seed);
  std::vector<Shape> out;
  for (int i = 0; i < count; i++) {
    Shape s;
    s.color = rnd.Color(60, 220);
    Twips cx = rnd.Uni(0, kW * 20), cy = rnd.Uni(0, kH * 20);
    Blob(rnd, s, cx, cy, 600, 2400);
    out.push_back(std::move(s));
  }
  return out;
}

inline std::vector<Shape> MakeScene(int which) {
  std::vector<Shape> out;
  switch (which) {
    case kCurvedAlpha: return CurvedShapes(300, 1234);
    case kThickStrokes: {
      SceneRandom rnd(5678);
      for (int i = 0; i < 150; i++) {
        Shape s;
        s.paint = Paint::Stroke;
        int r = rnd.Uni(0, 255), g = rnd.Uni(0, 255), b = rnd.Uni(0, 255);
        s.color = RGBA{uint8_t(r), uint8_t(g), uint8_t(b), 255};
        Twips cx = rnd.Uni(0, kW * 20), cy = rnd.Uni(0, kH * 20);
        s.x0 = cx, s.y0 = cy;
        int n = rnd.Uni(3, 6);
        for (int k = 0; k < n; k++) {
          Twips x = std::clamp(cx + rnd.Uni(-3000, 3000), 0, kW * 20);
          Twips y = std::clamp(cy + rnd.Uni(-3000, 3000), 0, kH * 20);
          if (k % 2)
            s.segs.push_back(Seg{true, (cx + x) / 2 + rnd.Uni(-1500, 1500),
                                 (cy + y) / 2 + rnd.Uni(-1500, 1500), x, y});
          else
            s.segs.push_back(Seg{false, 0, 0, x, y});
          cx = x, cy = y;
        }
        s.lineWidth = uint16_t(rnd.Uni(80, 240));
        out.push_back(std::move(s));
      }
      return out;
    }
    case kSmallShapes: {
      // Sprites 10..30 pixels across: half opaque, half translucent.
      SceneRandom rnd(4242);
      for (int i = 0; i < 1000; i++) {
        Shape s;
        s.color = rnd.Color(i % 2 ? 255 : 100, 255);
        Twips cx = rnd.Uni(0, kW * 20), cy = rnd.Uni(0, kH * 20);
        Blob(rnd, s, cx, cy, 100, 300);
        out.push_back(std::move(s));
      }
      return out;
    }
    case kGradients: {
      // Large blobs and panels, linear and radial, every other one with translucent stops.
      SceneRandom rnd(777);
      for (int i = 0; i < 16; i++) {
        Shape s;
        double cx = rnd.Uni(0, kW * 20), cy = rnd.Uni(0, kH * 20);
        double size = rnd.Uni(300, 700) * 20;
        if (i % 2) Blob(rnd, s, Twips(cx), Twips(cy), int(size / 2.6), int(size / 2));
        else TurnedRect(s, cx, cy, size, size * 0.7, rnd.Uni(0, 90));
        s.paint = i % 4 < 2 ? Paint::Linear : Paint::Radial;
        s.fill = Turn(size / 32768.0, rnd.Uni(0, 360), cx, cy);
        int stops = rnd.Uni(2, 4);
        for (int k = 0; k < stops; k++)
          s.points.push_back({uint8_t(k * 255 / (stops - 1)), rnd.Color(i % 2 ? 90 : 255, 255)});
        out.push_back(std::move(s));
      }
      return out;
    }
    case kBitmaps: {
      // Turned panels filled with a scaled, turned image, smoothed; clipped and tiled.
      SceneRandom rnd(31337);
      for (int i = 0; i < 24; i++) {
        Shape s;
        double cx = rnd.Uni(0, kW * 20), cy = rnd.Uni(0, kH * 20);
        double w = rnd.Uni(100, 300) * 20, h = rnd.Uni(100, 300) * 20;
        double angle = rnd.Uni(-30, 30);
        TurnedRect(s, cx, cy, w, h, angle);
        s.paint = Paint::Bitmap;
        double scale = rnd.Uni(100, 250) / 100.0 * 20;
        s.fill = Turn(scale, angle, cx - w / 2, cy - h / 2);
        s.color = RGBA{0, 0, 0, uint8_t(i % 2)};  // alpha 1: clipped, 0: tiled
        out.push_back(std::move(s));
      }
      return out;
    }
  }
  return out;
}

// The bitmap scene's image: opaque, smooth colour ramps with a grid, premultiplied BGRA.
inline BitmapImage& SceneImage() {
  static BitmapImage image = [] {
    BitmapImage img;
    AllocateImage(img, ImageFormat::kBgra32, kImageSize, kImageSize);
    for (int y = 0; y < kImageSize; y++) {
      uint32_t* row = reinterpret_cast<uint32_t*>(img.Row(y));
      for (int x = 0; x < kImageSize; x++) {
        uint32_t r = x * 2, g = y * 2, b = ((x / 16 + y / 16) & 1) ? 220 : 40;
        row[x] = 0xFF000000u | r << 16 | g << 8 | b;
      }
    }
    return img;
  }();
  return image;
}

// The shape as a shape tag body with id `id`.
inline std::vector<uint8_t> ShapeBody(const Shape& s, uint16_t id) {
  ShapeWriter w(32);
  int fill = 0, line = 0;
  switch (s.paint) {
    case Paint::Solid: fill = w.SolidFill(s.color); break;
    case Paint::Stroke: line = w.LineStyle(s.lineWidth, s.color); break;
    case Paint::Linear: fill = w.LinearGradientFill(s.fill, s.points); break;
    case Paint::Radial: fill = w.LinearGradientFill(s.fill, s.points, true); break;
    case Paint::Bitmap: fill = w.BitmapFill(kImageId, s.fill, s.color.a != 0); break;
  }
  w.MoveTo(s.x0, s.y0);
  if (fill) w.SetFill0(fill);
  if (line) w.SetLine(line);
  for (const Seg& g : s.segs) {
    if (g.curve) w.CurveTo(g.cx, g.cy, g.x, g.y);
    else w.LineTo(g.x, g.y);
  }
  return w.Body(id);
}

// Our renderer drawing a scene into its own 800 x 600 BGRA bitmap.
struct OurScene {
  std::unique_ptr<MovieBuffer> buffer;
  std::vector<uint32_t> pixels;
  BitmapTarget target;
  RenderView view;
  LayerScene scene;

  OurScene(const std::vector<Shape>& shapes, int quality) : pixels(size_t(kW) * kH) {
    MovieBuilder b;
    for (size_t i = 0; i < shapes.size(); i++) b.Tag(32, ShapeBody(shapes[i], uint16_t(i + 1)));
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
    scene.SetBitmapLookup([](uint16_t id) { return id == kImageId ? &SceneImage() : nullptr; });
    target.base = reinterpret_cast<uint8_t*>(pixels.data());
    target.stride = kW * 4;
    target.width = kW;
    target.height = kH;
    view.BindBitmap(&target);
    view.SetView(Rect{0, kW * 20, 0, kH * 20}, IntRect{0, 0, kW, kH}, quality, kShowAll);
    view.SetBackground(RGBA{255, 255, 255, 255}, 1);
  }
  // `rebuild`: every shape is parsed and built again, as when every node moves.
  void Frame(bool rebuild) {
    if (rebuild)
      for (auto& l : scene.layers()) l->geometry.reset();
    view.InvalidateAll();
    view.Update(scene);
  }
};

// cairo's anti-aliasing for our quality: none at LOW (one sample per pixel), its fast
// 4 x 4 grid at MEDIUM (we take 2 x 2), its default at HIGH (we take 4 x 4).
inline cairo_antialias_t CairoAntialias(int quality) {
  return quality == kQualityLow      ? CAIRO_ANTIALIAS_NONE
         : quality == kQualityMedium ? CAIRO_ANTIALIAS_FAST
                                     : CAIRO_ANTIALIAS_DEFAULT;
}

inline void CairoMatrix(const Matrix& m, cairo_matrix_t* out) {
  cairo_matrix_init(out, m.a / 65536.0, m.b / 65536.0, m.c / 65536.0, m.d / 65536.0, m.tx, m.ty);
}

// The shapes with cairo, user space in twips, offset by (dx, dy) twips; the caller has
// painted the background.
inline void CairoShapes(cairo_t* cr, const std::vector<Shape>& shapes, int quality,
                        const std::vector<std::pair<double, double>>* offsets = nullptr) {
  static cairo_surface_t* image = [] {
    BitmapImage& img = SceneImage();
    return cairo_image_surface_create_for_data(img.Row(0), CAIRO_FORMAT_ARGB32, img.width,
                                               img.height, img.stride);
  }();
  cairo_save(cr);
  cairo_scale(cr, 1.0 / 20, 1.0 / 20);
  cairo_set_antialias(cr, CairoAntialias(quality));
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (size_t i = 0; i < shapes.size(); i++) {
    const Shape& s = shapes[i];
    double ox = offsets ? (*offsets)[i].first : 0, oy = offsets ? (*offsets)[i].second : 0;
    cairo_new_path(cr);
    double px = s.x0 + ox, py = s.y0 + oy;
    cairo_move_to(cr, px, py);
    for (const Seg& g : s.segs) {
      double x = g.x + ox, y = g.y + oy, cx = g.cx + ox, cy = g.cy + oy;
      if (g.curve)
        cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py),
                       x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
      else
        cairo_line_to(cr, x, y);
      px = x, py = y;
    }
    cairo_pattern_t* pattern = nullptr;
    if (s.paint == Paint::Linear || s.paint == Paint::Radial || s.paint == Paint::Bitmap) {
      if (s.paint == Paint::Linear) pattern = cairo_pattern_create_linear(-16384, 0, 16384, 0);
      else if (s.paint == Paint::Radial) pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 16384);
      else pattern = cairo_pattern_create_for_surface(image);
      for (const auto& p : s.points)
        cairo_pattern_add_color_stop_rgba(pattern, p.ratio / 255.0, p.color.r / 255.0,
                                          p.color.g / 255.0, p.color.b / 255.0, p.color.a / 255.0);
      cairo_matrix_t m;
      CairoMatrix(s.fill, &m);
      cairo_matrix_invert(&m);  // cairo's pattern matrix maps user space to the pattern
      cairo_pattern_set_matrix(pattern, &m);
      if (s.paint == Paint::Bitmap) {
        cairo_pattern_set_filter(pattern, quality == kQualityLow ? CAIRO_FILTER_NEAREST
                                                                 : CAIRO_FILTER_BILINEAR);
        cairo_pattern_set_extend(pattern, s.color.a ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
      } else {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
      }
      cairo_set_source(cr, pattern);
    } else {
      cairo_set_source_rgba(cr, s.color.r / 255.0, s.color.g / 255.0, s.color.b / 255.0,
                            s.color.a / 255.0);
    }
    if (s.paint == Paint::Stroke) {
      cairo_set_line_width(cr, std::max<double>(s.lineWidth, 20));
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_fill(cr);
    }
    if (pattern) cairo_pattern_destroy(pattern);
  }
  cairo_restore(cr);
}

}  // namespace vesper::bench
