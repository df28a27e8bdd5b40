// Static text scenes for tests: a movie assembled from text, drawn by the stage renderer
// with the text floor's drawing, next to cairo drawing the same glyph outlines.
#pragma once

#include <memory>
#include <string>

#include "lib/movie_text.h"
#include "movie/display_fixture.h"
#include "render/scene_figures.h"
#include "render/stage_renderer.h"
#include "text/static_text_drawing.h"

namespace vesper::testing {

// A 1024-unit glyph as contours in em units: the square 0..800 x -800..0 with a square
// hole 200..600 drawn in the same direction (EvenOdd makes it a hole), and a plain square.
inline std::vector<Contour> HoleGlyph() {
  return {Start(0, -800).L(800, -800).L(800, 0).L(0, 0).L(0, -800),
          Start(200, -600).L(600, -600).L(600, -200).L(200, -200).L(200, -600)};
}
inline std::vector<Contour> SquareGlyph() {
  return {Start(0, -800).L(400, -800).L(400, 0).L(0, 0).L(0, -800)};
}

// The font those glyphs make, as id 1 ("Squares"), glyph 0 the holed square, glyph 1 the
// plain one, codes 'A' and 'B'; `info` appends a DefineFontInfo.
inline std::string SquaresFont(int id = 1, const std::string& flags = "0x00") {
  return "DefineFont2 " + std::to_string(id) + " {\n flags " + flags + "\n language 1\n name \"Squares\"\n"
         " glyph { bits 1 0\n records {\n style move 0 -800 fill1 1\n hline 800\n vline 800\n hline -800\n"
         " vline -800\n style move 200 -600\n hline 400\n vline 400\n hline -400\n vline -400\n end } }\n"
         " glyph { bits 1 0\n records {\n style move 0 -800 fill1 1\n hline 400\n vline 800\n hline -400\n"
         " vline -800\n end } }\n codes 65 66\n}\n";
}

// A DefineShape rectangle 0..w x 0..h twips in one colour.
inline std::string RectShape(int id, int w, int h, const std::string& color) {
  const std::string W = std::to_string(w), H = std::to_string(h);
  return "DefineShape " + std::to_string(id) + " {\n bounds 0 " + W + " 0 " + H + "\n fills {\n solid " + color +
         "\n }\n lines {\n }\n bits 1 0\n records {\n style move 0 0 fill0 1\n hline " + W + "\n vline " + H +
         "\n hline -" + W + "\n vline -" + H + "\n end\n }\n}\n";
}

inline std::string MovieText(int w, int h, const std::string& tags, int version = 6) {
  return "movie KVQ version=" + std::to_string(version) + "\nframe 0 " + std::to_string(w * 20) + " 0 " +
         std::to_string(h * 20) + "\nrate 12.0\nSetBackgroundColor #ffffff\n" + tags + "ShowFrame\nEnd\n";
}

inline Matrix GlyphMatrix(Twips x, Twips y, int height) {
  Matrix g;
  g.a = g.d = height << 6;
  g.tx = x;
  g.ty = y;
  return g;
}

// A glyph placed by a text record: glyph matrix (x, y, height) under the text matrix and
// the node matrix, in stage twips (for CairoRender, which applies the view last).
inline Figure GlyphFigure(std::vector<Contour> glyph, Twips x, Twips y, int height, const Matrix& textAndNode,
                          RGBA color, int depth = 1) {
  Figure f;
  f.contours = std::move(glyph);
  f.matrix = Concat(GlyphMatrix(x, y, height), textAndNode);
  f.fill = color;
  f.depth = depth;
  return f;
}

// The same glyph with its device matrix composed the way the renderer composes it
// (glyph, then text, then node, then view), so both draw identical device points.
inline Figure GlyphDeviceFigure(std::vector<Contour> glyph, Twips x, Twips y, int height, const Matrix& text,
                                const Matrix& node, const Matrix& view, RGBA color) {
  Figure f;
  f.contours = std::move(glyph);
  f.matrix = Concat(GlyphMatrix(x, y, height), Concat(text, Concat(node, view)));
  f.fill = color;
  return f;
}

// cairo fills figures whose matrix is already the device matrix, EvenOdd, over white.
inline Canvas CairoDevice(int w, int h, const std::vector<Figure>& figs) {
  Canvas c(w, h);
  const int aa = AAFactorFor(kQualityHigh);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(c.pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, w, h, w * 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, 1.0 / aa, 1.0 / aa);
  for (const Figure& f : figs) {
    CairoPath(cr, f, f.matrix);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    CairoSource(cr, *f.fill, f.cxform);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  return c;
}

inline Matrix ViewFor(int w, int h) {
  Canvas c(1, 1);
  return ComputeViewMatrix(Rect{0, w * kTwipsPerPixel, 0, h * kTwipsPerPixel}, IntRect{0, 0, w, h}, kQualityHigh,
                           kShowAll);
}

// Plays frame 0 of the movie and draws it through the stage renderer.
struct TextStage {
  Player player;
  StaticTextDrawing text;
  std::unique_ptr<StageRenderer> renderer;

  explicit TextStage(const std::string& movieText, FontService* fonts = nullptr) : text(fonts) {
    tools::MovieAssembly a = tools::AssembleMovie(movieText);
    EXPECT_TRUE(a.ok) << a.error;
    player.Start(a.bytes);
    renderer = std::make_unique<StageRenderer>(player.stage);
    renderer->SetTextDrawing(&text);
  }
  ~TextStage() { renderer.reset(); }

  Canvas Draw(int w, int h, PixelFormat format = PixelFormat::Bgra32) {
    Canvas c(w, h);
    c.target.format = format;
    renderer->SetView(FrameFor(c), w, h, kQualityHigh, kShowAll, false);
    renderer->Draw(c.target);
    return c;
  }
};

}  // namespace vesper::testing
