// The fontconfig and FreeType device-font service: which names count as installed (the
// mapped family itself, never a substitute), faces, metrics and runs, and a restricted
// FONTCONFIG_FILE that hides families.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/freetype/family_table.h"
#include "platform/freetype/fontconfig_font_service.h"
#include "support/run_program.h"

namespace vesper {
namespace {

// A fontconfig setup that lists only the Liberation faces.
class LiberationOnly {
 public:
  // Writes a configuration that scans only the Liberation directory and keeps its cache in a
  // temporary folder. It then points FONTCONFIG_FILE at that file, remembering any earlier value
  // first.
  LiberationOnly() {
    path_ = testing_support::TempPath("liberation-only-fonts.conf");
    std::ofstream(path_) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                            "<dir>/usr/share/fonts/truetype/liberation2</dir>\n"
                            "<cachedir>" << testing_support::TempPath("fc-cache") << "</cachedir>\n"
                            "</fontconfig>\n";
    const char* old = std::getenv("FONTCONFIG_FILE");
    if (old) old_ = old, hadOld_ = true;
    setenv("FONTCONFIG_FILE", path_.c_str(), 1);
  }
  // Puts back the earlier value, or removes the variable if there was none, so later tests in this
  // process see the usual configuration.
  ~LiberationOnly() {
    if (hadOld_) setenv("FONTCONFIG_FILE", old_.c_str(), 1);
    else unsetenv("FONTCONFIG_FILE");
  }

 private:
  std::string path_, old_;
  // Tells an unset variable apart from one set to an empty string, which old_ alone cannot do.
  bool hadOld_ = false;
};

// Defaults are weight 400, upright and character set 0. Any other field, such as width, keeps the
// value DeviceFontRequest gives it.
DeviceFontRequest Request(std::string name, int height, int weight = 400, bool italic = false, int set = 0) {
  DeviceFontRequest r;
  r.name = std::move(name);
  r.pixelHeight = height;
  r.weight = weight;
  r.italic = italic;
  r.characterSet = set;
  return r;
}

TEST(FontconfigFontService, InstalledMeansTheMappedFamilyItself) {
  FontconfigFontService fonts;
  struct Case {
    const char* name;
    bool installed;
  } cases[] = {
      {"Arial", true},
      {"arial", true},
      {"Times New Roman", true},
      {"Courier New", true},
      {"_sans", true},
      {"_SANS", true},
      {"_typewriter", true},
      {"MS UI Gothic", true},
      {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", true},  // ＭＳ Ｐ明朝
      {"_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", true},              // _ゴシック
      {"Batang", true},
      {"Liberation Sans", true},
      {"No Such Face", false},
      // Names never act as fontconfig patterns or paths.
      {"Liberation Sans:weight=200", false},
      {"Liberation Sans,DejaVu Sans", false},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", false},
      {"../../../etc/passwd", false},
      {"\xff\xfe", false},
      {"", false},
  };
  // A name counts only if the family it maps to is itself present, so "arial" and generic names
  // pass through the mapping. Text with ":" or "," (fontconfig pattern syntax), file paths,
  // invalid UTF-8 and the empty name never count, even when they name a real face or file.
  for (const Case& c : cases) EXPECT_EQ(fonts.IsInstalled(c.name), c.installed) << c.name;
}

TEST(FontconfigFontService, TheFamilyTableFollowsCharacterSets) {
  // The mapping ignores case. The character set chooses among families for one name: "MS UI
  // Gothic" gives one family for sets 0 and 128 and others for 134 and 136. An unknown name passes
  // through unchanged.
  EXPECT_EQ(FamilyForFontName("arial", 0), "Liberation Sans");
  EXPECT_EQ(FamilyForFontName("MS UI Gothic", 0), "IPAPGothic");
  EXPECT_EQ(FamilyForFontName("MS UI Gothic", 128), "IPAPGothic");
  EXPECT_EQ(FamilyForFontName("MS UI Gothic", 134), "WenQuanYi Micro Hei");
  EXPECT_EQ(FamilyForFontName("MS UI Gothic", 136), "AR PL UMing TW");
  EXPECT_EQ(FamilyForFontName("Batang", 129), "UnBatang");
  EXPECT_EQ(FamilyForFontName("Other", 0), "Other");
  FontconfigFontService fonts;
  // Every family the table can return must be listed under the default configuration for the
  // installed answers above to hold.
  for (const char* family : {"Liberation Sans", "Liberation Serif", "Liberation Mono", "IPAPGothic", "IPAGothic",
                             "IPAPMincho", "UnBatang", "WenQuanYi Micro Hei", "AR PL UMing TW"})
    EXPECT_TRUE(fonts.FamilyListed(family)) << family;
}

TEST(FontconfigFontService, FontsMeasureAndDrawAtTheirHeight) {
  FontconfigFontService fonts;
  std::unique_ptr<DeviceFont> font = fonts.CreateFont(Request("Arial", 24));
  ASSERT_TRUE(font);
  // At 24 px these are 24 × 0.905 ≈ 21.7 → 22 ascent, 24 × 0.212 ≈ 5.1 → 5 descent, and 24 ×
  // 1176/2048 ≈ 13.8 → 14 average width.
  DeviceFontMetrics m = font->Metrics();
  // Liberation Sans: ascent 0.905 em, descent 0.212 em, average width 1176/2048 em.
  EXPECT_NEAR(m.ascent, 22, 1);
  EXPECT_NEAR(m.descent, 5, 1);
  EXPECT_NEAR(m.averageWidth, 14, 1);
  // Advances are in 1/64 pixel, so 24 × 1024/2048 = 12 px is 768 units.
  EXPECT_NEAR(font->Advance64('x') / 64.0, 12.0, 0.5);  // 1024/2048 em
  EXPECT_EQ(font->Advance64(0xE000), 0);                // no glyph
  // Pen positions are also in 1/64 pixel: "H" at x 10 and "i" at x 30, both on a baseline at y 30.
  DeviceGlyph run[2] = {{U'H', 10 * 64, 30 * 64}, {U'i', 30 * 64, 30 * 64}};
  CoverageMask mask = font->RenderRun(run, 2);
  ASSERT_FALSE(mask.Empty());
  // "H" stands on the baseline: its ink ends at row 30 and rises about 0.69 em.
  EXPECT_EQ(mask.top + mask.height, 30);
  // 24 × 0.69 ≈ 16.6, so the ink starts about 17 rows above the baseline.
  EXPECT_NEAR(30 - mask.top, 17, 1);
  EXPECT_GE(mask.left, 10);
  // The window of 10 to 12 allows for the left side bearing of "H" past its pen position.
  EXPECT_LT(mask.left, 13);
  // Bold and wider fonts are wider.
  DeviceGlyph x{U'x', 0, 0};
  std::unique_ptr<DeviceFont> bold = fonts.CreateFont(Request("Arial", 24, 700));
  ASSERT_TRUE(bold);
  EXPECT_GT(bold->Advance64('x'), font->Advance64('x'));
  DeviceFontRequest wide = Request("Arial", 24);
  // Asking for twice the average width should roughly double each advance, within one pixel (64
  // units).
  wide.width = m.averageWidth * 2;
  std::unique_ptr<DeviceFont> stretched = fonts.CreateFont(wide);
  ASSERT_TRUE(stretched);
  EXPECT_NEAR(stretched->Advance64('x'), 2 * font->Advance64('x'), 64);
  EXPECT_FALSE(stretched->RenderRun(&x, 1).Empty());
  // Heights no face can take give no font.
  EXPECT_EQ(fonts.CreateFont(Request("Arial", 0)), nullptr);
  EXPECT_EQ(fonts.CreateFont(Request("Arial", 100000)), nullptr);
}

TEST(FontconfigFontService, MissingNamesGetNoFontButASubstituteWhenAsked) {
  FontconfigFontService fonts;
  EXPECT_EQ(fonts.CreateFont(Request("No Such Face", 20)), nullptr);
  // Unlike CreateFont, this call still returns a usable face when the name is missing.
  std::unique_ptr<DeviceFont> substitute = fonts.CreateFontOrSubstitute(Request("No Such Face", 20));
  ASSERT_TRUE(substitute);
  EXPECT_GT(substitute->Advance64('a'), 0);
  // The name reaches a listed family through the table entry for character set 134.
  EXPECT_TRUE(fonts.CreateFont(Request("MS UI Gothic", 20, 400, false, 134)));
  EXPECT_FALSE(fonts.FacePath("Liberation Sans").empty());
  EXPECT_TRUE(fonts.FacePath("No Such Face").empty());
}

TEST(FontconfigFontService, AConfigurationHidingFamiliesChangesTheAnswers) {
  // Built before the service, so the service is created while FONTCONFIG_FILE names the restricted
  // file. Its destructor runs after the service's, at the end of the test.
  LiberationOnly config;
  FontconfigFontService fonts;
  // "Arial" maps to Liberation Sans, which the configuration lists. The other names map to
  // families outside it.
  EXPECT_TRUE(fonts.IsInstalled("Arial"));
  EXPECT_FALSE(fonts.IsInstalled("MS UI Gothic"));
  EXPECT_FALSE(fonts.IsInstalled("_\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"));
  EXPECT_FALSE(fonts.IsInstalled("Batang"));
  EXPECT_EQ(fonts.CreateFont(Request("MS UI Gothic", 20)), nullptr);
  // Edit text still shows: the substitute for a hidden family is some listed face.
  std::unique_ptr<DeviceFont> substitute = fonts.CreateFontOrSubstitute(Request("MS UI Gothic", 20));
  ASSERT_TRUE(substitute);
  EXPECT_GT(substitute->Advance64('a'), 0);
}

}  // namespace
}  // namespace vesper
