// Test scenes described once and drawn twice: as real shape definitions through our
// renderer, and with cairo as an independent reference.
#pragma once

#include <cairo.h>

#include <cmath>
#include <optional>
#include <vector>

#include "base/matrix_math.h"
#include "render/color_record.h"
#include "render_fixture.h"

namespace vesper::testing {

// A path segment ending at (x, y); when curve is set, (cx, cy) is its quadratic control point.
struct Seg {
  bool curve = false;
  Twips cx = 0, cy = 0, x = 0, y = 0;
};
// L and Q return the contour so calls can chain; a contour closes only when the caller adds a
// final segment back to (x0, y0).
struct Contour {
  Twips x0 = 0, y0 = 0;
  std::vector<Seg> segs;
  Contour& L(Twips x, Twips y) { segs.push_back(Seg{false, 0, 0, x, y}); return *this; }
  Contour& Q(Twips cx, Twips cy, Twips x, Twips y) { segs.push_back(Seg{true, cx, cy, x, y}); return *this; }
};

inline Contour Start(Twips x, Twips y) { return Contour{x, y, {}}; }
// Eight quadratic arcs of 45 degrees each, starting at (cx + r, cy). Each control point sits at
// radius r * k, with k = 1 / cos(22.5 degrees), so the tangents at both ends of an arc meet there.
inline Contour Circle(Twips cx, Twips cy, Twips r) {
  const double pi = 3.14159265358979323846, k = 1.0823922002923938;
  Contour c{cx + r, cy, {}};
  for (int i = 0; i < 8; i++) {
    double am = (i + 0.5) * pi / 4, ae = (i + 1) * pi / 4;
    // The last arc ends exactly at the start point, so rounding leaves no gap where the circle
    // closes.
    Twips ex = i == 7 ? cx + r : cx + Twips(std::lround(r * std::cos(ae)));
    Twips ey = i == 7 ? cy : cy + Twips(std::lround(r * std::sin(ae)));
    c.Q(cx + Twips(std::lround(r * k * std::cos(am))), cy + Twips(std::lround(r * k * std::sin(am))), ex, ey);
  }
  return c;
}

struct Figure {
  std::vector<Contour> contours;
  // When fill or line is absent, no style is written for it.
  std::optional<RGBA> fill;
  std::optional<RGBA> line;
  uint16_t lineWidth = 0;  // twips
  Matrix matrix;
  ColorXform cxform;
  int32_t depth = 1;
  // A nonzero clipDepth turns the figure into a mask for the following figures whose depth is at
  // most clipDepth.
  uint16_t clipDepth = 0;
};

inline ShapeWriter WriteFigure(const Figure& f) {
  ShapeWriter w(32);
  // Style index 0 means no style, which the checks below rely on.
  int fill = f.fill ? w.SolidFill(*f.fill) : 0;
  int line = f.line ? w.LineStyle(f.lineWidth, *f.line) : 0;
  bool first = true;
  for (const Contour& c : f.contours) {
    w.MoveTo(c.x0, c.y0);
    // Styles are set only after the first MoveTo; later contours add no style changes.
    if (first) {
      if (fill) w.SetFill0(fill);
      if (line) w.SetLine(line);
      first = false;
    }
    for (const Seg& s : c.segs) {
      if (s.curve) w.CurveTo(s.cx, s.cy, s.x, s.y);
      else w.LineTo(s.x, s.y);
    }
  }
  return w;
}

// The path in device sub-pixels: every point goes through the same integer device
// transform our renderer uses, so both renderers draw exactly the same geometry.
inline void CairoPath(cairo_t* cr, const Figure& f, const Matrix& device) {
  cairo_new_path(cr);
  auto X = [&](Twips x, Twips y) { return double(device.MapX(x, y)); };
  auto Y = [&](Twips x, Twips y) { return double(device.MapY(x, y)); };
  for (const Contour& c : f.contours) {
    double px = X(c.x0, c.y0), py = Y(c.x0, c.y0);
    cairo_move_to(cr, px, py);
    for (const Seg& s : c.segs) {
      double x = X(s.x, s.y), y = Y(s.x, s.y);
      if (s.curve) {
        double cx = X(s.cx, s.cy), cy = Y(s.cx, s.cy);
        // A quadratic becomes the equivalent cubic, with its control points two thirds of the way
        // from each end toward the quadratic control.
        cairo_curve_to(cr, px + 2.0 / 3 * (cx - px), py + 2.0 / 3 * (cy - py),
                       x + 2.0 / 3 * (cx - x), y + 2.0 / 3 * (cy - y), x, y);
      } else {
        cairo_line_to(cr, x, y);
      }
      // Tracks the current point, which the next curve needs.
      px = x, py = y;
    }
  }
}

inline void CairoSource(cairo_t* cr, RGBA c, const ColorXform& cx) {
  // The colour transform is applied before conversion to cairo's 0 to 1 range.
  c = ApplyColorXform(cx, c);
  cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
}

// Draws the figures (sorted by depth) with cairo over an opaque background, with the
// same masking rules as clipping layers. `windingFills` draws fills with the nonzero rule.
inline Canvas CairoRender(int w, int h, RGBA background, const std::vector<Figure>& figs,
                          bool windingFills = false, int quality = kQualityHigh) {
  Canvas c(w, h);
  const int aa = AAFactorFor(quality);
  // This matrix maps twips to device sub-pixels, aa per pixel, and matches the view that OurRender
  // sets.
  const Matrix view = ComputeViewMatrix(FrameFor(c), IntRect{0, 0, w, h}, quality, kShowAll);
  cairo_surface_t* s = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(c.pixels.data()), CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(s);
  // Only the background's RGB is painted, so the canvas starts opaque.
  cairo_set_source_rgb(cr, background.r / 255.0, background.g / 255.0, background.b / 255.0);
  cairo_paint(cr);
  std::vector<const Figure*> masks;
  for (const Figure& f : figs) {
    while (!masks.empty() && f.depth > masks.back()->clipDepth) masks.pop_back();
    if (f.clipDepth) {
      masks.push_back(&f);
      continue;
    }
    cairo_save(cr);
    // The paths are in sub-pixels, so scaling by 1 / aa brings them to pixels.
    cairo_scale(cr, 1.0 / aa, 1.0 / aa);
    for (const Figure* m : masks) {
      CairoPath(cr, *m, Concat(m->matrix, view));
      // Clipping more than once intersects the clips, so every active mask limits the figure.
      cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      cairo_clip(cr);
    }
    Matrix device = Concat(f.matrix, view);
    CairoPath(cr, f, device);
    if (f.fill) {
      cairo_set_fill_rule(cr, windingFills ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
      CairoSource(cr, *f.fill, f.cxform);
      // The path is preserved so the stroke below can reuse it.
      cairo_fill_preserve(cr);
    }
    if (f.line) {
      // The device width of the line, never thinner than one pixel.
      double w = f.lineWidth;
      double vx = (double(device.a) * w + double(device.c) * w) / 65536.0;
      double vy = (double(device.b) * w + double(device.d) * w) / 65536.0;
      // 46341 / 65536 is close to 1 / sqrt(2), which turns the length of the (w, w) diagonal back
      // into a width; an identity scale with w = 20 gives hypot(20, 20) * 0.7071 = 20.
      double dw = std::floor(std::hypot(vx, vy) * 46341.0 / 65536.0);
      // Never narrower than aa sub-pixels, which is one device pixel.
      cairo_set_line_width(cr, std::max<double>(dw, aa));
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      CairoSource(cr, *f.line, f.cxform);
      cairo_stroke(cr);
    }
    // Restoring drops this figure's clips and scale before the next figure is drawn.
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  // Finishing the surface flushes its drawing into the canvas pixels before they are returned.
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return c;
}

// Draws the figures with our renderer at the given quality.
inline Canvas OurRender(int w, int h, RGBA background, const std::vector<Figure>& figs,
                        int quality = kQualityHigh) {
  Canvas c(w, h);
  ShapeMovie movie;
  for (const Figure& f : figs) movie.Add(WriteFigure(f));
  movie.Finish();
  RenderView view;  // outlives the scene's geometry, which refers to its backend
  LayerScene scene;
  for (size_t i = 0; i < figs.size(); i++)
    scene.Add(movie.Source(int(i)), figs[i].matrix, figs[i].depth, figs[i].cxform, figs[i].clipDepth);
  view.BindBitmap(&c.target);
  // Uses the same frame, rectangle, quality and flags as CairoRender's view matrix, so both
  // renderers map to the same sub-pixels.
  view.SetView(FrameFor(c), IntRect{0, 0, w, h}, quality, kShowAll);
  view.SetBackground(background, 1);
  view.Update(scene);
  return c;
}

}  // namespace vesper::testing
