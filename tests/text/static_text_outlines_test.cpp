// Static text drawn as glyph outlines, against cairo filling the same outlines. Interior
// pixels (3x3 neighbourhood one colour in the reference) must match exactly, or within 2
// per channel where colours blend; edge pixels within a mean error of 6 per channel (the
// two anti-aliasers sample differently).
#include <gtest/gtest.h>

#include "render/render_view.h"
#include "support/run_program.h"
#include "text/static_text_outlines.h"
#include "text_scene.h"

namespace vesper::testing {
namespace {

constexpr int kW = 160, kH = 100;
const RGBA kWhite{255, 255, 255, 255};
const uint32_t kWhitePixel = Argb(255, 255, 255, 255);

Matrix Translate(Twips x, Twips y) {
  Matrix m;
  m.tx = x, m.ty = y;
  return m;
}

void ExpectClose(const Canvas& ours, const Canvas& ref, int interiorTolerance, const char* name) {
  ImageDiff d = CompareImages(ours, ref);
  printf("%s: %s\n", name, d.Describe().c_str());
  SCOPED_TRACE(std::string(name) + ": " + d.Describe());
  EXPECT_GT(d.interiorPixels, 0);
  EXPECT_LE(d.interiorMaxError, interiorTolerance);
  EXPECT_LE(d.edgeMeanError, 6.0);
  if (d.interiorMaxError > interiorTolerance || d.edgeMeanError > 6.0) {
    WritePng(ours, testing_support::TempPath(std::string(name) + "_ours.png"));
    WritePng(ref, testing_support::TempPath(std::string(name) + "_cairo.png"));
  }
}

int CountNot(const Canvas& c, uint32_t pixel) {
  int n = 0;
  for (uint32_t p : c.pixels) n += p != pixel;
  return n;
}

// Text 2 placed at (200, 1000) twips; its matrix moves it by (100, 0) more.
const Matrix kTextAndNode = Translate(300, 1000);

// A glyph as the renderer places it in this file's texts, in device sub-pixels.
Figure G(std::vector<Contour> glyph, Twips x, Twips y, int height, RGBA color) {
  return GlyphDeviceFigure(std::move(glyph), x, y, height, Translate(100, 0), Translate(200, 1000), ViewFor(kW, kH),
                           color);
}

std::string PlacedText(const std::string& records, const std::string& tag = "DefineText",
                       const std::string& place = "PlaceObject2 {\n depth 1\n id 2\n matrix translate 200 1000\n}\n") {
  return tag + " 2 {\n bounds 0 3000 -1100 200\n matrix translate 100 0\n bits 2 12\n" + records + " end\n}\n" + place;
}

TEST(StaticTextOutlines, EmHeightGlyphShowsItsEvenOddHoleLikeCairo) {
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=1 color=#2040c0 x=0 y=0 height=1024 glyphs 0:1024 1:0\n")));
  Canvas ours = s.Draw(kW, kH);
  const RGBA blue{0x20, 0x40, 0xc0, 255};
  std::vector<Figure> figs{G(HoleGlyph(), 0, 0, 1024, blue),
                           G(SquareGlyph(), 1024, 0, 1024, blue)};
  ExpectClose(ours, CairoDevice(kW, kH, figs), 0, "em_size");
  // At scale 1.0 the 800-unit square spans 40 pixels from x = 15: its hole (pixels 25..35)
  // shows the background, its body the colour.
  EXPECT_EQ(ours.At(30, 30), kWhitePixel);
  EXPECT_EQ(ours.At(18, 30), Argb(255, 0x20, 0x40, 0xc0));
}

TEST(StaticTextOutlines, HeightZeroDrawsNothing) {
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=1 color=#000000 x=0 y=0 height=0 glyphs 0:500 1:500\n")));
  EXPECT_EQ(CountNot(s.Draw(kW, kH), kWhitePixel), 0);
}

TEST(StaticTextOutlines, RecordsKeepFontAndHeightAndAdvancePastMissingGlyphs) {
  // The second record has colour and x only: it keeps font 1 at height 512. Glyph 3 is
  // beyond the two-glyph table: nothing is drawn there but its advance applies.
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=1 color=#c02020 x=0 y=0 height=512 glyphs 0:600 3:600 1:0\n"
      " record flags=0x05 color=#20a020 x=1800 glyphs 1:300 0:0\n")));
  Canvas ours = s.Draw(kW, kH);
  const RGBA red{0xc0, 0x20, 0x20, 255}, green{0x20, 0xa0, 0x20, 255};
  std::vector<Figure> figs{G(HoleGlyph(), 0, 0, 512, red),
                           G(SquareGlyph(), 1200, 0, 512, red),
                           G(SquareGlyph(), 1800, 0, 512, green),
                           G(HoleGlyph(), 2100, 0, 512, green)};
  ExpectClose(ours, CairoDevice(kW, kH, figs), 0, "kept_font");
  EXPECT_EQ(ours.At(50, 40), kWhitePixel);  // where glyph 3 would have been
}

TEST(StaticTextOutlines, MissingFontDrawsNothingUntilTheNextFontRecord) {
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=9 color=#000000 x=0 y=0 height=512 glyphs 0:600 1:600\n"
      " record flags=0x01 x=1500 glyphs 1:600\n"
      " record flags=0x09 font=1 x=2000 height=512 glyphs 1:0\n")));
  Canvas ours = s.Draw(kW, kH);
  const RGBA black{0, 0, 0, 255};
  ExpectClose(ours, CairoDevice(kW, kH, {G(SquareGlyph(), 2000, 0, 512, black)}), 0,
              "missing_font");
}

TEST(StaticTextOutlines, Text2AlphaBlendsAndColorTransformsApply) {
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=1 color=#ff000080 x=0 y=0 height=1024 glyphs 0:0\n", "DefineText2")));
  Canvas ours = s.Draw(kW, kH);
  std::vector<Figure> figs{G(HoleGlyph(), 0, 0, 1024, RGBA{255, 0, 0, 128})};
  ExpectClose(ours, CairoDevice(kW, kH, figs), 2, "alpha");
  const uint32_t p = ours.At(18, 30);
  EXPECT_NEAR(int((p >> 16) & 255), 255, 2);  // half red over white
  EXPECT_NEAR(int(p & 255), 127, 2);
}

TEST(StaticTextOutlines, TextAsClipLayerMasksItsSiblings) {
  const std::string tags = SquaresFont() +
      RectShape(6, 3200, 2000, "#e03030") +
      PlacedText(" record flags=0x8f font=1 color=#000000 x=0 y=0 height=1024 glyphs 0:1024 1:0\n", "DefineText",
                 "PlaceObject2 {\n depth 1\n id 2\n clipdepth 2\n matrix translate 200 1000\n}\n"
                 "PlaceObject2 {\n depth 2\n id 6\n}\n");
  TextStage s(MovieText(kW, kH, tags));
  Canvas ours = s.Draw(kW, kH);
  Figure mask1 = GlyphFigure(HoleGlyph(), 0, 0, 1024, kTextAndNode, RGBA{0, 0, 0, 255}, 1);
  Figure rect;
  rect.contours = {Start(0, 0).L(3200, 0).L(3200, 2000).L(0, 2000).L(0, 0)};
  rect.fill = RGBA{0xe0, 0x30, 0x30, 255};
  rect.depth = 2;
  // cairo clips by one figure at a time; the mask is the holed square alone here, and
  // the square glyph is checked by pixels.
  mask1.clipDepth = 2;
  EXPECT_EQ(ours.At(18, 30), Argb(255, 0xe0, 0x30, 0x30));   // inside the holed glyph
  EXPECT_EQ(ours.At(30, 30), kWhitePixel);                   // its hole
  EXPECT_EQ(ours.At(72, 30), Argb(255, 0xe0, 0x30, 0x30));   // the square glyph
  EXPECT_EQ(ours.At(5, 5), kWhitePixel);                     // outside the text
  Canvas ref = CairoRender(kW, kH, kWhite, {mask1, rect});
  // Compare the left half, where only the holed glyph masks.
  for (int y = 0; y < kH; ++y)
    for (int x = 60; x < kW; ++x) ours.pixels[size_t(y) * kW + x] = ref.pixels[size_t(y) * kW + x];
  ExpectClose(ours, ref, 0, "clip_layer");
}

TEST(StaticTextOutlines, HitTestsFollowTheGlyphOutlines) {
  TextStage s(MovieText(kW, kH, SquaresFont() + PlacedText(
      " record flags=0x8f font=1 color=#000000 x=0 y=0 height=1024 glyphs 0:1024 1:0\n")));
  std::shared_ptr<CharacterDef> text = s.player.movies.back()->characters().dictionary.Find(2);
  ASSERT_TRUE(text);
  // In the text's own twips (its matrix moves glyphs by 100).
  EXPECT_TRUE(StaticTextContainsPoint(*text, 100 + 100, -400));   // body of glyph 0
  EXPECT_FALSE(StaticTextContainsPoint(*text, 100 + 400, -400));  // its hole
  EXPECT_TRUE(StaticTextContainsPoint(*text, 100 + 1024 + 200, -400));
  EXPECT_FALSE(StaticTextContainsPoint(*text, 100 + 1024 + 600, -400));  // past glyph 1
  EXPECT_FALSE(StaticTextContainsPoint(*text, 100 + 100, 100));   // below the baseline
}

TEST(StaticTextOutlines, MalformedBodiesDrawLessAndNeverReadPastTheirTag) {
  // One record: font 1, black, x 0, y 1024, height 1024, then the glyph entries (2 + 12
  // bits each) and the end record.
  struct Case {
    const char* name;
    const char* bytes;
    bool draws;
  } cases[] = {
      {"well formed", "02 00 00 00 02 0c 8f 01 00 00 00 00 00 00 00 04 00 04 01 00 00 00", true},
      {"glyph bits above 32", "02 00 00 00 21 0c 8f 01 00 00 00 00 00 00 00 04 00 04 01 00 00 00", false},
      {"advance bits above 32", "02 00 00 00 02 30 8f 01 00 00 00 00 00 00 00 04 00 04 01 00 00 00", false},
      {"glyph count past the tag", "02 00 00 00 02 0c 8f 01 00 00 00 00 00 00 00 04 00 04 ff 00 00", true},
      {"no end record", "02 00 00 00 02 0c 8f 01 00 00 00 00 00 00 00 04 00 04 01 00 00", true},
      {"cut inside the colour", "02 00 00 00 02 0c 8f 01 00 00", false},
      {"empty body", "02 00", false},
  };
  for (const Case& c : cases) {
    TextStage s(MovieText(kW, kH, SquaresFont() + "DefineText raw [" + c.bytes +
                                      "]\nPlaceObject2 {\n depth 1\n id 2\n}\n"));
    Canvas ours = s.Draw(kW, kH);
    EXPECT_EQ(CountNot(ours, kWhitePixel) > 0, c.draws) << c.name;
  }
}

}  // namespace
}  // namespace vesper::testing
