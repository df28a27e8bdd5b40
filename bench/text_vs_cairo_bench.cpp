// 2,000 glyphs of Liberation Sans on an 800 x 600 frame at HIGH, three ways in one run:
// our outline path (the face's outlines written into a DefineFont2, the text's edges
// rebuilt every frame, as when text moves), our device path (FreeType through the
// FontService, blended by our span code) and cairo's FreeType backend showing the same
// glyphs at the same positions. Prints glyphs per second and the ratios at the end.
#include <benchmark/benchmark.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/movie_text.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "platform/freetype/fontconfig_font_service.h"
#include "render/paint_backend.h"
#include "render/render_view.h"
#include "render/stage_renderer.h"
#include "render/view_matrix.h"
#include "text/static_text_drawing.h"

namespace vesper::bench {
namespace {

// The frame matches the movie's 16000 x 12000 twip frame at 20 twips per pixel, the same factor
// the cairo positions use to turn twips into pixels.
constexpr int kW = 800, kH = 600;
// 40 lines of 50 glyphs give the 2,000 glyphs per frame that every glyphs/s counter multiplies by.
constexpr int kLines = 40, kPerLine = 50, kGlyphs = kLines * kPerLine;
constexpr int kHeightTwips = 240;  // 12 px
const char kSample[] = "The quick brown fox jumps over the lazy dog 0123456789";

// One glyph outline in the 1024-unit em square as shape records (y down), walked from
// FreeType's outline in font units.
struct GlyphWriter {
  // Shape records as assembler text, one record per line, appended by the outline callbacks below.
  std::string records;
  // Font units to em-square units, set by the caller to 1024 / units_per_EM; for a face with 2048
  // units per em it is 0.5, so x = 300 becomes 150.
  double scale = 1;
  // Last point written, in scaled units, because line and curve records carry deltas from it.
  long penX = 0, penY = 0;
  // Only the first move of a glyph carries the fill1 1 style; later contours keep that fill.
  bool first = true;

  long X(FT_Pos v) const { return std::lround(v * scale); }
  // Negated because FreeType's y grows upward and the records' y grows downward; y = 700 at scale
  // 0.5 gives -350.
  long Y(FT_Pos v) const { return -std::lround(v * scale); }
  static int Move(const FT_Vector* to, void* self) {
    auto* w = static_cast<GlyphWriter*>(self);
    w->penX = w->X(to->x), w->penY = w->Y(to->y);
    // A move is written as an absolute position, unlike line and curve records.
    w->records += " style move " + std::to_string(w->penX) + " " + std::to_string(w->penY) +
                  (w->first ? " fill1 1" : "") + "\n";
    w->first = false;
    return 0;
  }
  static int Line(const FT_Vector* to, void* self) {
    auto* w = static_cast<GlyphWriter*>(self);
    long x = w->X(to->x), y = w->Y(to->y);
    // Segments that round to zero length in the em square are left out instead of written as empty
    // lines.
    if (x != w->penX || y != w->penY)
      w->records += " line " + std::to_string(x - w->penX) + " " + std::to_string(y - w->penY) + "\n";
    w->penX = x, w->penY = y;
    return 0;
  }
  static int Conic(const FT_Vector* c, const FT_Vector* to, void* self) {
    auto* w = static_cast<GlyphWriter*>(self);
    long cx = w->X(c->x), cy = w->Y(c->y), x = w->X(to->x), y = w->Y(to->y);
    // The control point is relative to the pen and the end point relative to the control point, so
    // a curve from (0,0) via (10,-20) to (30,-20) writes 10 -20 20 0.
    w->records += " curve " + std::to_string(cx - w->penX) + " " + std::to_string(cy - w->penY) + " " +
                  std::to_string(x - cx) + " " + std::to_string(y - cy) + "\n";
    w->penX = x, w->penY = y;
    return 0;
  }
  // Cubic segments are written as one straight line to their end point; both control points are
  // dropped.
  static int Cubic(const FT_Vector*, const FT_Vector*, const FT_Vector* to, void* self) { return Line(to, self); }
};

struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::string path;
  Face() {
    FontconfigFontService fonts;
    path = fonts.FacePath("Liberation Sans");
    FT_Init_FreeType(&library);
    // A missing face path or a failed load leaves face null, which main checks before registering
    // any benchmark; the library is created and freed either way.
    if (path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
  }
  ~Face() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
};

// One face shared by all three benchmarks, loaded on the first call and freed at exit.
Face& TheFace() {
  static Face face;
  return face;
}

// Distinct characters of the sample, in code order, with their advances in twips.
struct Glyphs {
  std::vector<char> codes;
  std::map<char, int> index;
  std::map<char, int> advance;  // twips at kHeightTwips
};

Glyphs SampleGlyphs() {
  Glyphs g;
  // The map drops repeated characters and orders them by char value, so each glyph is written once
  // into the font however often the sample uses it.
  for (const char* p = kSample; *p; ++p) g.index[*p] = 0;
  int i = 0;
  // Indices follow the map's order, so the index a text record names is the glyph written at that
  // position in the font.
  for (auto& [c, idx] : g.index) {
    idx = i++;
    g.codes.push_back(c);
  }
  FT_Face face = TheFace().face;
  for (char c : g.codes) {
    FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_SCALE);
    // FT_LOAD_NO_SCALE leaves the advance in font units; multiplying by 240 / units_per_EM gives
    // twips at 12 px, so an advance of half an em becomes 120.
    g.advance[c] = static_cast<int>(std::lround(double(face->glyph->advance.x) * kHeightTwips / face->units_per_EM));
  }
  return g;
}

// Movie source for the assembler: a DefineFont2 built from the face's outlines, a DefineFontInfo
// with the same codes, one DefineText of 40 records, and one placement.
std::string MovieSource(const Glyphs& g) {
  FT_Face face = TheFace().face;
  std::string font = "DefineFont2 1 {\n flags 0x00\n language 1\n name \"Arial\"\n";
  std::string codes = " codes";
  for (char c : g.codes) {
    FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_SCALE);
    GlyphWriter w;
    w.scale = 1024.0 / face->units_per_EM;
    // Shift and delta of 0 pass FreeType's coordinates to the callbacks unchanged.
    FT_Outline_Funcs funcs{GlyphWriter::Move, GlyphWriter::Line, GlyphWriter::Conic, GlyphWriter::Cubic, 0, 0};
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &w);
    font += " glyph { bits 1 0\n records {\n" + w.records + " end\n }\n }\n";
    codes += " " + std::to_string(static_cast<unsigned char>(c));
  }
  font += codes + "\n}\nDefineFontInfo 1 {\n name \"Arial\"\n flags 0x10\n" + codes + "\n}\n";
  std::string text = "DefineText 2 {\n bounds 0 16000 -400 12000\n matrix translate 0 0\n bits 7 12\n";
  const std::string sample(kSample);
  for (int line = 0; line < kLines; ++line) {
    // Only the first record names font, colour and height; each later one keeps them and moves y
    // down by 290 twips, which is 14.5 px.
    text += " record flags=" + std::string(line == 0 ? "0x8f font=1 color=#000000" : "0x03") +
            " x=0 y=" + std::to_string(line * 290) + (line == 0 ? " height=240" : "") + " glyphs";
    for (int i = 0; i < kPerLine; ++i) {
      char c = sample[size_t(line + i) % sample.size()];
      // Each glyph is written as font index:advance in twips.
      text += " " + std::to_string(g.index.at(c)) + ":" + std::to_string(g.advance.at(c));
    }
    text += "\n";
  }
  text += " end\n}\n";
  // The placement at 200, 400 twips puts the text at 10, 20 px, where the cairo benchmark starts
  // its glyphs.
  return "movie KVQ version=6\nframe 0 16000 0 12000\nrate 12.0\nSetBackgroundColor #ffffff\n" + font + text +
         "PlaceObject2 {\n depth 1\n id 2\n matrix translate 200 400\n}\nShowFrame\nEnd\n";
}

struct OurText {
  LoadedMovie movie;
  Stage stage;
  FontconfigFontService fonts;
  // Declared after fonts because it keeps their address, and members are built in declaration
  // order.
  StaticTextDrawing text{&fonts};
  std::unique_ptr<StageRenderer> renderer;
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kW) * kH);
  BitmapTarget target;

  explicit OurText(bool device) {
    // An assembly error is only printed; loading goes on with whatever bytes came back.
    tools::MovieAssembly a = tools::AssembleMovie(MovieSource(SampleGlyphs()));
    if (!a.ok) std::fprintf(stderr, "movie: %s\n", a.error.c_str());
    movie.PushBytes(a.bytes.data(), a.bytes.size());
    movie.FinishLoading();
    stage.AttachLevel(movie, 0);
    movie.main_timeline()->Seek(0, false);
    renderer = std::make_unique<StageRenderer>(stage);
    renderer->SetTextDrawing(&text);
    // The only difference between the two paths: true draws the static text through device fonts,
    // false through its outlines.
    renderer->view().SetDeviceFontsForStaticText(device);
    target.base = reinterpret_cast<uint8_t*>(pixels.data());
    target.stride = kW * 4;
    target.width = kW;
    target.height = kH;
    // Maps the whole 16000 x 12000 twip frame onto the 800 x 600 buffer at high quality.
    renderer->SetView(Rect{0, 16000, 0, 12000}, kW, kH, kQualityHigh, kShowAll, false);
  }
  ~OurText() {
    // The renderer refers to the stage, so it is destroyed before the level is detached.
    renderer.reset();
    stage.DetachLevel(movie);
  }
  void Frame() {
    // The text's edges are built again each frame, as when it moves.
    for (const DisplayNode* level = stage.root().firstChild; level; level = level->next)
      renderer->InvalidateNode(*level);
    // The whole view is marked for redrawing as well, so each timed Draw is a full frame.
    renderer->view().InvalidateAll();
    renderer->Draw(target);
  }
};

void BM_OutlinePath(benchmark::State& state) {
  OurText t(false);
  for (auto _ : state) {
    t.Frame();
    // Keeps the compiler from treating the drawn pixels as unused.
    benchmark::DoNotOptimize(t.pixels.data());
  }
  // An iteration-invariant rate multiplies 2,000 by the iteration count and divides by the elapsed
  // time, giving glyphs per second.
  state.counters["glyphs/s"] = benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_DevicePath(benchmark::State& state) {
  OurText t(true);
  for (auto _ : state) {
    t.Frame();
    benchmark::DoNotOptimize(t.pixels.data());
  }
  state.counters["glyphs/s"] = benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Cairo(benchmark::State& state) {
  Glyphs g = SampleGlyphs();
  FT_Face face = TheFace().face;
  std::vector<cairo_glyph_t> glyphs;
  const std::string sample(kSample);
  for (int line = 0; line < kLines; ++line) {
    double x = 10;
    for (int i = 0; i < kPerLine; ++i) {
      char c = sample[size_t(line + i) % sample.size()];
      // Positions in pixels: x starts at 10 and y at 20 plus 14.5 per line, the place the movie's
      // 200, 400 twip placement and 290 twip line step give.
      glyphs.push_back(cairo_glyph_t{FT_Get_Char_Index(face, static_cast<unsigned char>(c)), x, 20 + line * 14.5});
      // Twips back to pixels at 20 per pixel, so cairo advances by the same rounded widths as the
      // movie's text.
      x += g.advance.at(c) / 20.0;
    }
  }
  std::vector<uint32_t> pixels(size_t(kW) * kH);
  cairo_surface_t* surf = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                              CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(surf);
  // Hinting is off here and in the options below, so cairo draws unhinted outlines at the same
  // fractional positions.
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, 12);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  // Surface, context, face and options are set up once outside the loop, so only clearing and
  // drawing are timed; the white paint matches the movie's background.
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
    cairo_surface_flush(surf);
    benchmark::DoNotOptimize(pixels.data());
  }
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_font_face_destroy(cface);
  cairo_surface_destroy(surf);
  state.counters["glyphs/s"] = benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps each benchmark's adjusted CPU time, in milliseconds as set at registration, for the
  // table printed after the run; plain runs and the median aggregate are kept, and a later row for
  // the same name replaces an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median") continue;
      times[r.run_name.function_name] = r.GetAdjustedCPUTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Function name to milliseconds per frame.
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace vesper::bench

int main(int argc, char** argv) {
  using namespace vesper::bench;
  // Without the face none of the three benchmarks can build its glyphs, so the run stops here.
  if (!TheFace().face) {
    std::fprintf(stderr, "text_vs_cairo: Liberation Sans is not installed\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_OutlinePath", BM_OutlinePath)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_DevicePath", BM_DevicePath)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Cairo", BM_Cairo)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A benchmark filtered out on the command line has no entry, so operator[] yields 0 and the
  // guards below print 0 instead of dividing by it.
  const double cairo = reporter.times["BM_Cairo"];
  std::printf("\n%-14s %10s %12s %10s\n", "path", "ms/frame", "glyphs/s", "vs cairo");
  for (const char* name : {"BM_OutlinePath", "BM_DevicePath", "BM_Cairo"}) {
    const double t = reporter.times[name];
    // glyphs/s is 2000 / (t / 1000), so 4 ms gives 500000; the last column is t over cairo's time,
    // so 5 ms against 2 ms prints 2.50.
    std::printf("%-14s %10.3f %12.0f %10.2f\n", name, t, t > 0 ? kGlyphs / (t / 1000.0) : 0, cairo > 0 ? t / cairo : 0);
  }
  benchmark::Shutdown();
  return 0;
}
