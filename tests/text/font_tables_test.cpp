// Font tags as the text floor reads them: glyph counts and tables in every width, the
// language rule, information tags, the name registry and lookups by export name.
#include <gtest/gtest.h>

#include <string>

#include "lib/movie_text.h"
#include "movie/display_fixture.h"
#include "movies/fixtures.h"
#include "text/font_lookup.h"

namespace vesper {
namespace {

using testing::Player;

std::vector<uint8_t> Assemble(const std::string& text) {
  tools::MovieAssembly a = tools::AssembleMovie(text);
  EXPECT_TRUE(a.ok) << a.error;
  return a.bytes;
}

const CharacterDef& Font(LoadedMovie& movie, uint16_t id) {
  std::shared_ptr<CharacterDef> def = movie.characters().dictionary.Find(id);
  EXPECT_TRUE(def && def->kind == CharacterKind::Font) << "font " << id;
  static CharacterDef none;
  return def ? *def : none;
}

std::string Glyph(int width) {
  return "glyph { bits 1 0\n records { style move 0 -800 fill1 1\n hline " + std::to_string(width) +
         "\n vline 800\n hline -" + std::to_string(width) + "\n vline -800\n end } }\n";
}

TEST(FontTables, DefineFontCountsItsGlyphsFromTheFirstOffset) {
  Player p;
  p.Start(LoadFixtureMovie("font_tables"));
  const CharacterDef& f = Font(*p.movies.back(), 1);
  EXPECT_EQ(f.font.glyphCount, 10);  // first offset 20
  // Each glyph lies between its offset and the next; the last ends with the tag.
  MoviePos prevEnd = -1;
  for (int i = 0; i < 10; ++i) {
    MoviePos start, end;
    ASSERT_TRUE(GlyphShapeRange(f, i, start, end)) << i;
    if (prevEnd >= 0) EXPECT_EQ(start, prevEnd);
    EXPECT_GT(end, start);
    prevEnd = end;
  }
  EXPECT_EQ(prevEnd, f.dataEnd);
  MoviePos s, e;
  EXPECT_FALSE(GlyphShapeRange(f, 10, s, e));
}

TEST(FontTables, TheFirstInformationTagWinsWithItsWholeFlagsByte) {
  Player p;
  p.Start(LoadFixtureMovie("font_tables"));
  LoadedMovie& m = *p.movies.back();
  const CharacterDef& f = Font(m, 1);
  EXPECT_EQ(f.font.infoTagCode, 13);
  EXPECT_EQ(f.font.infoFlags, 0x10);
  EXPECT_EQ(f.font.name, "Arial");
  EXPECT_EQ(f.font.language, 1);
  // Codes of a DefineFont come from its information.
  EXPECT_EQ(GlyphForCode(f, '0'), 0);
  EXPECT_EQ(GlyphForCode(f, '9'), 9);
  EXPECT_EQ(GlyphForCode(f, 'A'), kNoGlyph);  // the second information's codes never count
  EXPECT_EQ(InfoCodeForGlyph(f, 3), '3');
  EXPECT_EQ(InfoCodeForGlyph(f, 10), -1);
}

TEST(FontTables, WideOffsetsCodesAndLayout) {
  Player p;
  p.Start(LoadFixtureMovie("font_tables"));
  LoadedMovie& m = *p.movies.back();
  const CharacterDef& f = Font(m, 2);
  EXPECT_EQ(f.font.flags, 0x8c);
  EXPECT_EQ(f.font.glyphCount, 2);
  EXPECT_EQ(f.font.language, 2);
  EXPECT_EQ(GlyphForCode(f, 12354), 0);
  EXPECT_EQ(GlyphForCode(f, 12356), 1);
  EXPECT_EQ(GlyphForCode(f, 12355), kNoGlyph);
  EXPECT_EQ(GlyphForCode(f, 0), kNoGlyph);
  MoviePos s0, e0, s1, e1;
  ASSERT_TRUE(GlyphShapeRange(f, 0, s0, e0));
  ASSERT_TRUE(GlyphShapeRange(f, 1, s1, e1));
  EXPECT_EQ(e0, s1);
  EXPECT_EQ(e1, f.font.codeTable);
  // Metrics scale the 1024-unit layout by |size|; advances truncate to 16 bits.
  FontMetrics mt = Metrics(f, 2048);
  EXPECT_TRUE(mt.hasLayout);
  EXPECT_EQ(mt.ascent, 1800);
  EXPECT_EQ(mt.descent, 200);
  EXPECT_EQ(mt.leading, 48);
  EXPECT_EQ(Metrics(f, -2048).ascent, 1800);
  EXPECT_EQ(GlyphAdvance(f, 0, 240), 240);
  EXPECT_EQ(GlyphAdvance(f, 1, 240), -120);
  EXPECT_EQ(GlyphAdvance(f, 0, 100000), static_cast<int16_t>(100000));
  EXPECT_EQ(KerningAdjustment(f, 12354, 12356), -40);
  EXPECT_EQ(KerningAdjustment(f, 12356, 12354), 0);
  // Fonts without a layout measure nothing.
  EXPECT_FALSE(Metrics(Font(m, 3), 1024).hasLayout);
  EXPECT_EQ(GlyphAdvance(Font(m, 3), 0, 1024), 0);
}

TEST(FontTables, RegistryKeysHoldStyleAndFirstNameWins) {
  Player p;
  p.Start(LoadFixtureMovie("font_tables"));
  LoadedMovie& m = *p.movies.back();
  struct Case {
    const char* name;
    int style;
    int id;  // 0: not found
  } cases[] = {
      {"Squares", 0x01, 3},
      {"Squares", 0x00, 0},  // bold misses the plain lookup
      {"Plain", 0x00, 4},    // the first font under a key wins
      {"Plain", 0x01, 0},
      {"Plain", 0x80, 4},    // bits outside 0x43 are ignored
      {"Arial", 0x00, 1},    // entered by its information tag
      {"Second", 0x01, 0},   // the ignored information registers nothing
      {"Wide", 0x40, 0},     // flags 0x8c carry no style bits
      {"Wide", 0x00, 2},
  };
  for (const Case& c : cases) {
    std::shared_ptr<CharacterDef> f = FindFontByNameAndStyle(m, c.name, c.style);
    EXPECT_EQ(f ? f->id : 0, c.id) << c.name << " style " << c.style;
  }
}

TEST(FontTables, LanguageRule) {
  struct Case {
    int version;
    std::string tags;
    int language;
  } cases[] = {
      {6, "DefineFont2 1 { flags 0x00\n language 3\n name \"F\"\n" + Glyph(100) + "codes 65\n}\n", 3},
      {6, "DefineFont2 1 { flags 0x00\n language 0\n name \"F\"\n" + Glyph(100) + "codes 65\n}\n", 1},
      {5, "DefineFont2 1 { flags 0x40\n language 3\n name \"F\"\n" + Glyph(100) + "codes 65\n}\n", 2},
      {5, "DefineFont2 1 { flags 0x00\n language 3\n name \"F\"\n" + Glyph(100) + "codes 65\n}\n", 1},
      {6, "DefineFont 1 {\n" + Glyph(100) + "}\nDefineFontInfo 1 { name \"F\"\n flags 0x20\n codes 65\n}\n", 2},
      {6, "DefineFont 1 {\n" + Glyph(100) + "}\nDefineFontInfo 1 { name \"F\"\n flags 0x00\n codes 65\n}\n", 1},
      {6, "DefineFont 1 {\n" + Glyph(100) + "}\nDefineFontInfo2 1 { name \"F\"\n flags 0x00\n language 5\n codes 65\n}\n", 5},
      {6, "DefineFont 1 {\n" + Glyph(100) + "}\nDefineFontInfo2 1 { name \"F\"\n flags 0x00\n language 0\n codes 65\n}\n", 1},
  };
  for (const Case& c : cases) {
    Player p;
    p.Start(Assemble("movie KVQ version=" + std::to_string(c.version) + "\nframe 0 100 0 100\nrate 12.0\n" +
                     c.tags + "ShowFrame\nEnd\n"));
    EXPECT_EQ(Font(*p.movies.back(), 1).font.language, c.language) << c.tags;
  }
}

TEST(FontTables, CountsAndOffsetsPastTheTagGiveFewerGlyphs) {
  // A DefineFont2 that declares 200 glyphs but holds two offsets, and one whose offsets
  // point past its tag: lookups stay inside the tag and find no glyph there.
  Player p;
  p.Start(Assemble(
      "movie KVQ version=6\nframe 0 100 0 100\nrate 12.0\n"
      "DefineFont2 raw [01 00 00 00 01 46 c8 00 06 00 08 00 11]\n"
      "DefineFont2 raw [02 00 08 00 01 46 02 00 ff ff ff 7f 10 00 00 00 20 00 00 00 00]\n"
      "DefineFont raw [03 00 40 00]\n"
      "DefineFont raw [04 00]\n"
      "DefineFontInfo raw [03 00 ff 46]\n"
      "ShowFrame\nEnd\n"));
  LoadedMovie& m = *p.movies.back();
  const CharacterDef& declared = Font(m, 1);
  EXPECT_EQ(declared.font.glyphCount, 200);
  MoviePos s, e;
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(GlyphShapeRange(declared, i, s, e) && (s < 0 || e > declared.dataEnd));
  EXPECT_FALSE(GlyphShapeRange(declared, 150, s, e));
  EXPECT_EQ(GlyphForCode(declared, 0x11), kNoGlyph);
  const CharacterDef& wide = Font(m, 2);
  EXPECT_FALSE(GlyphShapeRange(wide, 0, s, e));  // offset 0x7fffffff
  EXPECT_FALSE(GlyphShapeRange(wide, 1, s, e));  // past the tag
  const CharacterDef& short10 = Font(m, 3);
  EXPECT_EQ(short10.font.glyphCount, 32);
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(GlyphShapeRange(short10, i, s, e)) << i;
  EXPECT_EQ(Font(m, 4).font.glyphCount, 0);
  // An information name longer than its tag reads only what is there.
  EXPECT_EQ(short10.font.name, "F");
}

TEST(FontTables, ExportNamesReachFontsThroughImportsAndParents) {
  Player p;
  LoadedMovie& library = p.Load(LoadFixtureMovie("font_tables"), 1);
  library.main_timeline()->Seek(0, false);
  LoadedMovie& main = p.Load(Assemble("movie KVQ version=6\nframe 0 100 0 100\nrate 12.0\nShowFrame\nEnd\n"), 0);
  main.main_timeline()->Seek(0, false);
  EXPECT_EQ(FindFontByExportName(main, "wideFont"), nullptr);
  main.characters().importedMovies.push_back(&library);
  std::shared_ptr<CharacterDef> wide = FindFontByExportName(main, "wideFont");
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->id, 2);
  EXPECT_EQ(wide->owner, &library);
  EXPECT_EQ(FindFontByExportName(main, "boldFont")->id, 3);
  EXPECT_EQ(FindFontByExportName(main, "missing"), nullptr);
  // A version 5 movie does not search its imports; its parent is still searched.
  LoadedMovie& old = p.Load(Assemble("movie KVQ version=5\nframe 0 100 0 100\nrate 12.0\nShowFrame\nEnd\n"), 2);
  old.characters().importedMovies.push_back(&library);
  EXPECT_EQ(FindFontByExportName(old, "wideFont"), nullptr);
  old.characters().parentMovie = &main;
  EXPECT_EQ(FindFontByExportName(old, "wideFont"), wide);
}

}  // namespace
}  // namespace vesper
