// Static text drawn with device fonts, through a recording font service: which texts
// qualify, the runs (at most 126 characters), their positions, heights, stretch and
// colours.
#include <gtest/gtest.h>

#include "render/render_view.h"
#include "support/recording_font_service.h"
#include "text/device_font_width.h"
#include "text_scene.h"

namespace vesper::testing {
namespace {

using testing_support::RecordingFontService;

constexpr int kW = 200, kH = 100;
const uint32_t kWhitePixel = Argb(255, 255, 255, 255);

std::string Info(const std::string& flags, const std::string& name = "Arial") {
  return "DefineFontInfo 1 {\n name \"" + name + "\"\n flags " + flags + "\n codes 65 66\n}\n";
}

// Text 2 at (200, 1000) twips plus its own matrix's 100: glyph origins start at pixel
// (15, 50).
std::string Text(const std::string& records, const std::string& tag = "DefineText",
                 const std::string& place = "matrix translate 200 1000") {
  return tag + " 2 {\n bounds 0 4000 -1100 200\n matrix translate 100 0\n bits 2 12\n" + records +
         " end\n}\nPlaceObject2 {\n depth 1\n id 2\n " + place + "\n}\n";
}

std::string Glyphs(int count, int advance) {
  std::string s = " glyphs";
  for (int i = 0; i < count; ++i) s += " " + std::to_string(i % 2) + ":" + std::to_string(advance);
  return s + "\n";
}

struct DeviceStage : TextStage {
  explicit DeviceStage(const std::string& tags, RecordingFontService& fonts, bool on = true)
      : TextStage(MovieText(kW, kH, tags), &fonts) {
    renderer->view().SetDeviceFontsForStaticText(on);
  }
};

TEST(DeviceStaticText, RunsHoldAtMost126CharactersAtTheirPixelPositions) {
  RecordingFontService fonts;
  DeviceStage s(SquaresFont() + Info("0x10") +
                    Text(" record flags=0x8f font=1 color=#ff8000 x=0 y=0 height=600" + Glyphs(200, 10) +
                         " record flags=0x03 x=0 y=600" + Glyphs(3, 20)),
                fonts);
  Canvas c = s.Draw(kW, kH);
  ASSERT_EQ(fonts.runs.size(), 3u);
  EXPECT_EQ(fonts.runs[0].glyphs.size(), 126u);
  EXPECT_EQ(fonts.runs[1].glyphs.size(), 74u);
  EXPECT_EQ(fonts.runs[2].glyphs.size(), 3u);
  // Origins sit where the outlines would (within the view matrix's 16.16 rounding, under
  // a pixel); advances of 10 twips are half a pixel, 32/64 apart. The second record
  // restarts at x 0 on a baseline 600 twips (30 pixels) lower.
  const auto& first = fonts.runs[0].glyphs;
  EXPECT_NEAR(first[0].x64, 15 * 64, 48);
  EXPECT_NEAR(first[0].y64, 50 * 64, 48);
  for (size_t i = 0; i < 126; ++i) {
    if (i > 0) EXPECT_NEAR(first[i].x64 - first[i - 1].x64, 32, 1) << i;
    EXPECT_EQ(first[i].y64, first[0].y64);
    EXPECT_EQ(first[i].code, i % 2 ? U'B' : U'A');
  }
  EXPECT_NEAR(fonts.runs[1].glyphs[0].x64 - first[125].x64, 32, 1);
  EXPECT_EQ(fonts.runs[2].glyphs[0].x64, first[0].x64);
  EXPECT_NEAR(fonts.runs[2].glyphs[1].x64 - first[0].x64, 64, 1);
  EXPECT_NEAR(fonts.runs[2].glyphs[1].y64 - first[0].y64, 30 * 64, 1);
  // The face was probed once at 24 pixels; runs use the em height: 600 twips = 30 px.
  ASSERT_FALSE(fonts.created.empty());
  EXPECT_EQ(fonts.created[0].pixelHeight, 24);
  EXPECT_EQ(fonts.created[0].name, "Arial");
  for (const auto& run : fonts.runs) {
    EXPECT_EQ(run.font.pixelHeight, 30);
    EXPECT_EQ(run.font.width, 0);
    EXPECT_EQ(run.font.weight, 400);
    EXPECT_FALSE(run.font.italic);
  }
  // The record colour, exactly, where the boxes cover whole pixels.
  EXPECT_EQ(c.At(16, 40), Argb(255, 0xff, 0x80, 0x00));
  EXPECT_EQ(c.At(5, 40), kWhitePixel);
  // Drawing again does not probe again.
  const size_t probes = fonts.created.size();
  s.renderer->view().InvalidateAll();
  s.Draw(kW, kH);
  EXPECT_EQ(fonts.created.size(), probes + 1);  // the record's font again, no new probe
}

TEST(DeviceStaticText, HorizontalStretchWidensTheFont) {
  struct Case {
    const char* place;
    int height;
    int width;
  } cases[] = {
      {"matrix scale 2.0 1.0 translate 200 1000", 30, 20},  // twice the average width (10)
      {"matrix scale 1.0 2.0 translate 200 1000", 60, 5},
      {"matrix scale 1.001 1.0 translate 200 1000", 30, 0},  // within 128/65536 of 1
      {"matrix scale 1.01 1.0 translate 200 1000", 30, 10},
  };
  for (const Case& k : cases) {
    RecordingFontService fonts;
    DeviceStage s(SquaresFont() + Info("0x10") +
                      Text(" record flags=0x8f font=1 color=#000000 x=0 y=0 height=600" + Glyphs(2, 100), "DefineText",
                           k.place),
                  fonts);
    s.Draw(kW, kH);
    ASSERT_EQ(fonts.runs.size(), 1u) << k.place;
    EXPECT_EQ(fonts.runs[0].font.pixelHeight, k.height) << k.place;
    EXPECT_EQ(fonts.runs[0].font.width, k.width) << k.place;
  }
  EXPECT_EQ(StretchedFontWidth(65536 + 128, 10), 0);
  EXPECT_EQ(StretchedFontWidth(65536 + 129, 1000), 1001);
}

TEST(DeviceStaticText, OnlyQualifyingTextsUseDeviceFonts) {
  const std::string mask =
      RectShape(6, 4000, 2000, "#000000") +
      "PlaceObject2 {\n depth 1\n id 6\n clipdepth 5\n}\n";
  const std::string record = " record flags=0x8f font=1 color=#000000 x=0 y=0 height=600" + Glyphs(2, 400);
  struct Case {
    const char* name;
    std::string tags;
    bool device;
    int weight = 400;
    bool italic = false;
    bool on = true;
    const char* installed = nullptr;
  } cases[] = {
      {"flags 0x10", SquaresFont() + Info("0x10") + Text(record), true},
      {"flags 0x18: the high four bits decide", SquaresFont() + Info("0x18") + Text(record), true},
      {"bold", SquaresFont() + Info("0x12") + Text(record), true, 700},
      {"italic", SquaresFont() + Info("0x14") + Text(record), true, 400, true},
      {"flags 0x30", SquaresFont() + Info("0x30") + Text(record), false},
      {"flags 0x00", SquaresFont() + Info("0x00") + Text(record), false},
      {"no information", SquaresFont() + Text(record), false},
      {"DefineText2", SquaresFont() + Info("0x10") + Text(record, "DefineText2"), false},
      {"setting off", SquaresFont() + Info("0x10") + Text(record), false, 400, false, false},
      {"face not installed", SquaresFont() + Info("0x10") + Text(record), false, 400, false, true, "Other"},
      {"inside a clipping layer",
       SquaresFont() + Info("0x10") + mask +
           Text(record).replace(Text(record).find("depth 1"), 7, "depth 2"),
       false},
  };
  for (const Case& c : cases) {
    RecordingFontService fonts;
    if (c.installed) fonts.installed = {c.installed};
    DeviceStage s(c.tags, fonts, c.on);
    Canvas canvas = s.Draw(kW, kH);
    EXPECT_EQ(!fonts.runs.empty(), c.device) << c.name;
    if (c.device && !fonts.runs.empty()) {
      EXPECT_EQ(fonts.runs[0].font.weight, c.weight) << c.name;
      EXPECT_EQ(fonts.runs[0].font.italic, c.italic) << c.name;
    }
    // Either way the text shows: outlines where the device cannot draw it.
    int drawn = 0;
    for (uint32_t p : canvas.pixels) drawn += p != kWhitePixel;
    EXPECT_GT(drawn, 0) << c.name;
  }
}

TEST(DeviceStaticText, AFailedTestKeepsTheTextOnOutlines) {
  RecordingFontService fonts;
  fonts.installed = {"Other"};
  DeviceStage s(SquaresFont() + Info("0x10") +
                    Text(" record flags=0x8f font=1 color=#000000 x=0 y=0 height=600" + Glyphs(2, 400)),
                fonts);
  s.Draw(kW, kH);
  EXPECT_TRUE(fonts.runs.empty());
  fonts.installed.clear();  // the face appears later: the answer stays
  s.renderer->view().InvalidateAll();
  s.Draw(kW, kH);
  EXPECT_TRUE(fonts.runs.empty());
  EXPECT_TRUE(fonts.created.empty());
}

}  // namespace
}  // namespace vesper::testing
