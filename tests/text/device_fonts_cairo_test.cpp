// Static text in device fonts through fontconfig and FreeType, against cairo's FreeType
// backend drawing the same glyphs of the same face at the same positions (no hinting,
// grey anti-aliasing). Our origins keep the view matrix's sub-pixel remainder (under
// 0.05 pixel here) where cairo's sit on whole pixels: the ink must cover the same pixels
// (counts within 2 %), with a mean error over the text's pixels of at most 12 per channel
// (measured 8.6) and no pixel more than 64 off (measured 50).
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/freetype/fontconfig_font_service.h"
#include "render/pixel_format.h"
#include "render/render_view.h"
#include "support/run_program.h"
#include "text_scene.h"

namespace vesper::testing {
namespace {

constexpr int kW = 220, kH = 60;
const uint32_t kWhitePixel = Argb(255, 255, 255, 255);

// "Hello" in a font whose information names `name` (flags 0x10), 480 twips (24 px) high.
// Origins fall on whole pixels from (10, 40) (advances of 17, 13, 5, 5 pixels), since
// cairo's image backend puts glyphs on whole pixels.
std::string HelloMovie(const std::string& name, const char* color = "#102080") {
  std::string glyph = " glyph { bits 1 0\n records {\n style move 0 -700 fill1 1\n hline 500\n vline 700\n"
                      " hline -500\n vline -700\n end } }\n";
  std::string font = "DefineFont 1 {\n" + glyph + glyph + glyph + glyph + "}\n"
                     "DefineFontInfo 1 {\n name \"" + name + "\"\n flags 0x10\n codes 72 101 108 111\n}\n";
  return MovieText(kW, kH, font + "DefineText 2 {\n bounds 0 4000 -600 200\n matrix translate 0 0\n bits 2 12\n"
                               " record flags=0x8f font=1 color=" + color + " x=0 y=0 height=480 glyphs 0:341 1:261 2:101 2:101 3:261\n"
                               " end\n}\nPlaceObject2 {\n depth 1\n id 2\n matrix translate 205 805\n}\n");
}

Canvas DrawDevice(const std::string& movie, FontService& fonts) {
  TextStage s(movie, &fonts);
  s.renderer->view().SetDeviceFontsForStaticText(true);
  return s.Draw(kW, kH);
}

// cairo draws the characters of "Hello" from the face file at the pixel positions the
// text's advances give (in twips / 20 from x = 10).
Canvas CairoHello(const std::string& facePath, RGBA color) {
  Canvas c(kW, kH, kWhitePixel);
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(library, facePath.c_str(), 0, &face), 0);
  cairo_surface_t* s = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(c.pixels.data()),
                                                           CAIRO_FORMAT_ARGB32, kW, kH, kW * 4);
  cairo_t* cr = cairo_create(s);
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, 24);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_set_source_rgb(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0);
  const char32_t codes[] = {U'H', U'e', U'l', U'l', U'o'};
  const int advances[] = {341, 261, 101, 101, 261};
  // The positions the renderer computes: text and node matrices under the view matrix.
  Matrix node;
  node.tx = 205, node.ty = 805;
  const Matrix m = Concat(Matrix{}, Concat(node, ViewFor(kW, kH)));
  const double aa = AAFactorFor(kQualityHigh);
  cairo_glyph_t glyphs[5];
  int x = 0;
  for (int i = 0; i < 5; ++i) {
    glyphs[i].index = FT_Get_Char_Index(face, codes[i]);
    glyphs[i].x = std::lround((double(m.a) * x / 65536.0 + m.tx) * 64.0 / aa) / 64.0;
    glyphs[i].y = std::lround((double(m.d) * 0 / 65536.0 + m.ty) * 64.0 / aa) / 64.0;
    x += advances[i];
  }
  cairo_show_glyphs(cr, glyphs, 5);
  cairo_font_options_destroy(options);
  cairo_destroy(cr);
  cairo_surface_finish(s);
  cairo_surface_destroy(s);
  cairo_font_face_destroy(cface);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return c;
}

TEST(DeviceFontsCairo, ArialTextDrawsWithLiberationSansLikeCairo) {
  FontconfigFontService fonts;
  const std::string face = fonts.FacePath("Liberation Sans");
  ASSERT_FALSE(face.empty());
  Canvas ours = DrawDevice(HelloMovie("Arial"), fonts);
  Canvas ref = CairoHello(face, RGBA{0x10, 0x20, 0x80, 255});
  int64_t sum = 0;
  int inked = 0, maxError = 0, inkOurs = 0, inkRef = 0;
  for (size_t i = 0; i < ours.pixels.size(); ++i) {
    const uint32_t o = ours.pixels[i], r = ref.pixels[i];
    inkOurs += o != kWhitePixel;
    inkRef += r != kWhitePixel;
    if (o == kWhitePixel && r == kWhitePixel) continue;
    ++inked;
    const int e = ChannelError(o, r);
    maxError = std::max(maxError, e);
    for (int sh = 0; sh < 24; sh += 8) sum += std::abs(int((o >> sh) & 255) - int((r >> sh) & 255));
  }
  const double mean = inked ? double(sum) / (3.0 * inked) : 0;
  printf("device text vs cairo: %d text pixels (ours %d, cairo %d), mean error %.2f, max %d\n", inked, inkOurs,
         inkRef, mean, maxError);
  EXPECT_GT(inkOurs, 150);
  EXPECT_NEAR(inkOurs, inkRef, inkRef / 50);
  EXPECT_LE(mean, 12.0);
  EXPECT_LE(maxError, 64);
  if (mean > 12.0 || maxError > 64) {
    WritePng(ours, testing_support::TempPath("device_text_ours.png"));
    WritePng(ref, testing_support::TempPath("device_text_cairo.png"));
  }
}

TEST(DeviceFontsCairo, GenericAndPlatformNamesGiveIdenticalPixels) {
  FontconfigFontService fonts;
  Canvas arial = DrawDevice(HelloMovie("Arial"), fonts);
  EXPECT_EQ(DrawDevice(HelloMovie("_sans"), fonts).pixels, arial.pixels);
  EXPECT_EQ(DrawDevice(HelloMovie("_SANS"), fonts).pixels, arial.pixels);
  // Outlines (the movie's own squares) look different.
  TextStage outlines(HelloMovie("Arial"));
  EXPECT_NE(outlines.Draw(kW, kH).pixels, arial.pixels);
}

TEST(DeviceFontsCairo, EveryPixelFormatTakesDeviceText) {
  FontconfigFontService fonts;
  for (int f = 0; f < kPixelFormatCount; ++f) {
    TextStage s(HelloMovie("Arial", "#000000"), &fonts);
    s.renderer->view().SetDeviceFontsForStaticText(true);
    Canvas c(kW, kH);
    std::vector<uint8_t> buffer(size_t(kW) * 4 * kH, 0);
    c.target.base = buffer.data();
    c.target.format = static_cast<PixelFormat>(f);
    s.renderer->SetView(FrameFor(c), kW, kH, kQualityHigh, kShowAll, false);
    s.renderer->Draw(c.target);
    // The buffer holds a white background and dark ink: not one value throughout.
    bool varies = false;
    for (size_t i = 1; i < buffer.size() && !varies; ++i) varies = buffer[i] != buffer[0];
    EXPECT_TRUE(varies) << "format " << f;
  }
}

}  // namespace
}  // namespace vesper::testing
